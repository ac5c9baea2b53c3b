import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// One row of the settings list: a raised card with the icon, title, subtitle and a chevron. A tap
// runs `action` when there is one, else opens `link`, else does nothing. While `busy`, a spinner
// stands for the chevron and the row takes no tap.
VaskCard {
    id: row

    property string icon
    property string title
    property string subtitle
    property var action: null
    property string link
    // Opens `link`; the screen hands in its own opener (with the theme and ads flags).
    property var linkOpener: null
    property bool busy: false

    contentPadding: 0
    cardRadius: 20
    accessibleName: row.title
    Accessible.role: Accessible.Button
    Accessible.description: row.subtitle
    tapHandler: row.busy ? null : () => {
        if (typeof row.action === "function")
            row.action()
        else if (row.link.length > 0 && typeof row.linkOpener === "function")
            row.linkOpener(row.link)
    }

    Item {
        implicitHeight: content.implicitHeight + 28
        implicitWidth: content.implicitWidth + 32

        RowLayout {
            id: content
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 12
            spacing: 14

            VaskIcon {
                Layout.alignment: Qt.AlignVCenter
                name: row.icon
                outlined: true
                size: 20
                color: Theme.onSurfaceVariant
            }
            Column {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2
                Text {
                    objectName: "settings-row-title"
                    width: parent.width
                    text: row.title
                    textFormat: Text.PlainText
                    font: Theme.type.bodyLarge
                    color: Theme.onSurface
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "settings-row-subtitle"
                    width: parent.width
                    visible: text.length > 0
                    text: row.subtitle
                    textFormat: Text.PlainText
                    font: Theme.type.bodySmall
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }
            VaskIcon {
                Layout.alignment: Qt.AlignVCenter
                visible: !row.busy
                name: "chevron_right"
                size: 20
                color: Theme.onSurfaceVariant
            }
            VaskSpinner {
                objectName: "settings-row-busy"
                Layout.alignment: Qt.AlignVCenter
                visible: row.busy
                width: 20
                height: 20
                color: Theme.primary
            }
        }
    }
}

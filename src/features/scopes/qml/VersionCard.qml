import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Scopes

// One version on the versions page: its state icon, name and subtitle, and its edit button.
VaskCard {
    id: card

    property string cardVersionId
    property string name
    property string subtitleText
    // "success" (released), "warning" (target date passed) or "muted".
    property string toneName: "muted"
    property bool isOverdue: false
    property bool isReleased: false
    property var openHandler: null
    property var editHandler: null
    readonly property color toneColor: toneName === "success" ? Theme.tovrin.success
        : toneName === "warning" ? Theme.tovrin.warning : Theme.tovrin.muted

    tapHandler: () => { if (typeof openHandler === "function") openHandler() }
    longPressHandler: () => { if (typeof editHandler === "function") editHandler() }
    borderColor: isOverdue ? Qt.alpha(Theme.tovrin.warning, 0.4) : undefined
    accessibleName: name + ", " + subtitleText
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName

    RowLayout {
        spacing: 12

        VaskIcon {
            objectName: "version-status-icon-" + card.cardVersionId
            Layout.alignment: Qt.AlignVCenter
            name: "check_circle"
            outlined: !card.isReleased
            size: 24
            color: card.toneColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "version-name-" + card.cardVersionId
                Layout.fillWidth: true
                text: card.name
                textFormat: Text.PlainText
                font.family: Theme.type.titleSmall.family
                font.pixelSize: Theme.type.titleSmall.pixelSize
                font.weight: 700
                color: Theme.onSurface
                elide: Text.ElideRight
            }
            Text {
                objectName: "version-subtitle-" + card.cardVersionId
                Layout.fillWidth: true
                text: card.subtitleText
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: card.toneColor
                wrapMode: Text.Wrap
            }
        }
        VaskIconButton {
            objectName: "version-edit-" + card.cardVersionId
            icon: "edit"
            tooltip: "Edit version"
            size: 40
            pressHandler: () => { if (typeof card.editHandler === "function") card.editHandler() }
            Accessible.role: Accessible.Button
            Accessible.name: tooltip
        }
        VaskIcon {
            Layout.alignment: Qt.AlignVCenter
            name: "chevron_right"
            size: 22
            color: Theme.onSurfaceVariant
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// A card of the second pane: an icon, a bold title, one muted line and, when it can be tapped,
// a chevron.
VaskCard {
    id: card

    property string icon
    property bool iconOutlined: false
    property color iconColor: Theme.primary
    property string title
    property string line
    property string titleObjectName
    property string lineObjectName
    property var openAction: null

    tapHandler: typeof openAction === "function" ? openAction : null
    accessibleName: openAction ? title : ""

    RowLayout {
        width: parent ? parent.width : 0
        spacing: 14

        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 14
            color: Qt.alpha(card.iconColor, 0.12)
            VaskIcon {
                anchors.centerIn: parent
                name: card.icon
                outlined: card.iconOutlined
                size: 22
                color: card.iconColor
            }
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: card.titleObjectName
                width: parent.width
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.type.titleSmall
                color: Theme.onSurface
            }
            Text {
                objectName: card.lineObjectName
                width: parent.width
                text: card.line
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.type.bodySmall
                color: Theme.tovrin.muted
            }
        }
        VaskIcon {
            visible: typeof card.openAction === "function"
            name: "chevron_right"
            size: 22
            color: Theme.onSurfaceVariant
        }
    }
}

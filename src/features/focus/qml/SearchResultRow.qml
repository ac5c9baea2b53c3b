import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// One search result: an icon, the title and a second line; a divider above all but the first.
VaskPressable {
    id: root
    property string icon
    property color iconColor: Theme.primary
    property string title
    property string subtitle
    property bool struck: false
    required property int index

    width: parent ? parent.width : 0
    implicitHeight: content.implicitHeight + 24
    radius: 16
    Accessible.role: Accessible.Button
    Accessible.name: title

    Item {
        implicitHeight: content.implicitHeight + 24
        Rectangle {
            visible: root.index > 0
            anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 52 }
            height: 1
            color: Theme.outlineVariant
        }
        RowLayout {
            id: content
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 14; rightMargin: 14 }
            spacing: 14
            VaskIcon {
                name: root.icon
                outlined: root.icon === "folder"
                size: 22
                color: root.iconColor
            }
            Column {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    width: parent.width
                    text: root.title
                    textFormat: Text.PlainText
                    font.family: Theme.type.bodyLarge.family
                    font.pixelSize: Theme.type.bodyLarge.pixelSize
                    font.strikeout: root.struck
                    color: root.struck ? Theme.tovrin.muted : Theme.onSurface
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: root.subtitle
                    textFormat: Text.PlainText
                    font: Theme.type.bodySmall
                    color: Theme.onSurfaceVariant
                    elide: Text.ElideRight
                }
            }
        }
    }
}

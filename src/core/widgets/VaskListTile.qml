import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// A list row: leading part, title with a subtitle part or text, trailing part. With a tap
// handler the row is pressable (radius 16); without one it is plain.
VaskPressable {
    id: root

    property string title
    property var titleFont: Theme.type.bodyLarge
    property color titleColor: Theme.onSurface
    property string subtitle
    property Item subtitleItem
    property Item leading
    property Item trailing

    radius: 16
    haptics: true
    accessibleName: title

    Item {
        implicitWidth: row.implicitWidth + 24
        implicitHeight: row.implicitHeight + 16

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 12

            Item {
                id: leadingSlot
                visible: root.leading !== null
                implicitWidth: root.leading ? Math.max(root.leading.implicitWidth, root.leading.width) : 0
                implicitHeight: root.leading ? Math.max(root.leading.implicitHeight, root.leading.height) : 0
            }
            Column {
                id: texts
                Layout.fillWidth: true

                Text {
                    objectName: "vask-list-tile-title"
                    width: parent.width
                    text: root.title
                    textFormat: Text.PlainText
                    font: root.titleFont
                    color: root.titleColor
                    elide: Text.ElideRight
                }
                Item {
                    id: subtitleSlot
                    visible: root.subtitleItem !== null
                    width: parent.width
                    implicitHeight: root.subtitleItem ? root.subtitleItem.implicitHeight : 0
                }
                Text {
                    objectName: "vask-list-tile-subtitle"
                    visible: root.subtitleItem === null && root.subtitle.length > 0
                    width: parent.width
                    text: root.subtitle
                    textFormat: Text.PlainText
                    font: Theme.type.bodySmall
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }
            Item {
                id: trailingSlot
                visible: root.trailing !== null
                implicitWidth: root.trailing ? Math.max(root.trailing.implicitWidth, root.trailing.width) : 0
                implicitHeight: root.trailing ? Math.max(root.trailing.implicitHeight, root.trailing.height) : 0
            }
        }
    }

    function place(item, slot) {
        if (!item)
            return
        item.parent = slot
        if (slot === subtitleSlot)
            item.anchors.fill = slot
        else
            item.anchors.centerIn = slot
    }
    onLeadingChanged: place(leading, leadingSlot)
    onTrailingChanged: place(trailing, trailingSlot)
    onSubtitleItemChanged: place(subtitleItem, subtitleSlot)
    Component.onCompleted: {
        place(leading, leadingSlot)
        place(trailing, trailingSlot)
        place(subtitleItem, subtitleSlot)
    }
}

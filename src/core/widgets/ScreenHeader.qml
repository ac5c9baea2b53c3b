import QtQuick
import Tovrin.Core

// The title block of a tab screen: title, optional subtitle and actions, within one content width.
VaskConstrainedContent {
    id: root

    property string title
    property string subtitle
    property list<Item> actions
    property real topInset: 0

    // Anchors, not a layout: a row layout created at zero width left the title at zero width
    // (and the header without height) once the width arrived.
    child: Item {
        implicitHeight: root.topInset + 12 + Math.max(texts.implicitHeight,
                                                       actionRow.visible ? actionRow.implicitHeight : 0) + 16

        Column {
            id: texts
            anchors {
                left: parent.left
                right: actionRow.visible ? actionRow.left : parent.right
                leftMargin: 20
                rightMargin: actionRow.visible ? 8 : 20
            }
            y: root.topInset + 12
            spacing: 2

            GradientText {
                objectName: "screen-header-title"
                width: parent.width
                text: root.title
                font: Theme.type.displaySmall
                lineHeightMode: Text.FixedHeight
                lineHeight: Theme.type.displaySmall.pixelSize * 1.2
                styleColor: Theme.type.displaySmallColor
            }
            Text {
                visible: root.subtitle.length > 0
                width: parent.width
                text: root.subtitle
                textFormat: Text.PlainText
                font: Theme.type.bodyMedium
                color: Theme.onSurfaceVariant
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Row {
            id: actionRow
            objectName: "screen-header-actions"
            anchors.right: parent.right
            anchors.rightMargin: 20
            y: root.topInset + 12
            visible: root.actions.length > 0
            spacing: 8
            data: root.actions
        }
    }
}

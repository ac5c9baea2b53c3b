import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// The title block of a tab screen: title, optional subtitle and actions, within one content width.
VaskConstrainedContent {
    id: root

    property string title
    property string subtitle
    property list<Item> actions
    property real topInset: 0

    child: Item {
        implicitHeight: root.topInset + 12 + row.implicitHeight + 16

        RowLayout {
            id: row
            anchors {
                left: parent.left
                right: parent.right
                top: parent.top
                leftMargin: 20
                rightMargin: 20
                topMargin: root.topInset + 12
            }
            spacing: 0

            Column {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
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
            Item {
                visible: root.actions.length > 0
                implicitWidth: 8
            }
            Row {
                objectName: "screen-header-actions"
                Layout.alignment: Qt.AlignTop
                visible: root.actions.length > 0
                spacing: 8
                data: root.actions
            }
        }
    }
}

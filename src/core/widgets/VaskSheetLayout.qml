import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovrin.Core

// The common form of a sheet: title row with a close button ("sheet-close"), a divider, the
// body and an optional footer. The standard body is a scrolling column of the items declared
// inside the layout; a `body` replaces it. The close button runs `closeHandler` when set, else
// dismisses the sheet without a result.
Item {
    id: root

    property string title
    property string subtitle
    default property alias items: listColumn.data
    property Item body
    property Item footer
    property var closeHandler: null
    readonly property var host: VaskSheet.hostOf(root)

    function close() {
        if (typeof closeHandler === "function")
            closeHandler()
        else
            VaskSheet.dismiss(root)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 8
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 8

            Column {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 2

                Text {
                    objectName: "sheet-title"
                    width: parent.width
                    text: root.title
                    textFormat: Text.PlainText
                    font: Theme.type.titleMedium
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Theme.type.titleMediumLine
                    color: Theme.type.titleMediumColor
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "sheet-subtitle"
                    visible: root.subtitle.length > 0
                    width: parent.width
                    text: root.subtitle
                    textFormat: Text.PlainText
                    font: Theme.type.bodySmall
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Theme.type.bodySmallLine
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }
            VaskIconButton {
                objectName: "sheet-close"
                Layout.alignment: Qt.AlignTop
                icon: "close"
                tooltip: "Close"
                filled: true
                size: 44
                pressHandler: root.close
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.outlineVariant
        }

        Item {
            id: bodyArea
            Layout.fillWidth: true
            Layout.fillHeight: true

            Flickable {
                id: list
                objectName: "sheet-list"
                visible: !root.body
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: listColumn.height + 32
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: VaskScrollBar {}

                Column {
                    id: listColumn
                    x: 20
                    y: 16
                    width: list.width - 40
                    // Like a list, every item takes the full width.
                    onChildrenChanged: {
                        for (let i = 0; i < children.length; ++i)
                            children[i].width = Qt.binding(() => listColumn.width)
                    }
                }
            }
        }

        VaskSheetFooter {
            id: footerBox
            visible: root.footer !== null
            Layout.fillWidth: true
            bottomRadius: root.host && !root.host.compact ? 24 : 0
        }
    }

    onBodyChanged: {
        if (!body)
            return
        body.parent = bodyArea
        body.anchors.fill = bodyArea
    }
    onFooterChanged: footerBox.child = footer
}

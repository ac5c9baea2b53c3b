import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// Header row of a page: back button, title and the page's actions.
Item {
    id: root

    property string title
    property list<Item> actions
    // The system's top inset; desktop windows have none.
    property real topInset: 0
    // The navigator of the back button; without one it looks for an ancestor StackView.
    property var router: null
    property string backButtonObjectName: "vask-back-button"

    implicitHeight: topInset + 8 + row.implicitHeight + 8

    RowLayout {
        id: row
        spacing: 0
        anchors {
            left: parent.left
            right: parent.right
            top: parent.top
            leftMargin: 20
            rightMargin: 20
            topMargin: root.topInset + 8
        }

        VaskBackButton {
            objectName: root.backButtonObjectName
            router: root.router
        }
        Item {
            implicitWidth: 8
        }
        Text {
            objectName: "vask-app-bar-title"
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            font.family: Theme.type.titleLarge.family
            font.pixelSize: Theme.type.titleLarge.pixelSize
            font.letterSpacing: Theme.type.titleLarge.letterSpacing
            font.weight: 700
            lineHeightMode: Text.FixedHeight
            lineHeight: Theme.type.titleLargeLine
            color: Theme.type.titleLargeColor
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Item {
            visible: root.actions.length > 0
            implicitWidth: 8
        }
        Row {
            visible: root.actions.length > 0
            spacing: 8
            data: root.actions
        }
    }
}

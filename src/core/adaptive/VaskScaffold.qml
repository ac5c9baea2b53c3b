import QtQuick
import Tovrin.Core

// A page: a header row and the body below it, both limited to one content width so they share
// one column edge on wide windows.
Rectangle {
    id: root

    property string title
    property list<Item> actions
    property int contentWidth: VaskContentWidth.Working
    // The navigator of the back button; without one it looks for an ancestor StackView.
    property var router: null
    default property Item body

    color: Theme.surface

    VaskConstrainedContent {
        id: header
        width: parent.width
        contentWidth: root.contentWidth
        VaskAppBar {
            title: root.title
            actions: root.actions
            router: root.router
        }
    }

    VaskConstrainedContent {
        id: bodyArea
        anchors {
            top: header.bottom
            left: parent.left
            right: parent.right
            bottom: parent.bottom
        }
        contentWidth: root.contentWidth
        fillHeight: true
        child: root.body
    }
}

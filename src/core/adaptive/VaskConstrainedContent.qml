import QtQuick
import Tovrin.Core

// Gives its child the available width clamped to the page's maximum content width and stands
// it at the top centre. Without a width from its parent the window's width is used instead.
Item {
    id: root

    property int contentWidth: VaskContentWidth.Working
    // The body of a scaffold also takes the full height it is given.
    property bool fillHeight: false
    default property Item child

    readonly property real availableWidth: width > 0 ? width : Math.max(0, Window.width)
    readonly property real boxWidth: Math.max(0, Math.min(availableWidth, VaskContentWidth.maxWidth(contentWidth)))

    implicitHeight: child ? child.height : 0

    // Also run once complete: the child's own bindings are set up after it is assigned.
    onChildChanged: wireChild()
    function wireChild() {
        if (!child)
            return
        child.parent = root
        child.width = Qt.binding(() => root.boxWidth)
        child.x = Qt.binding(() => root.width > 0 ? (root.width - root.boxWidth) / 2 : 0)
        child.y = 0
        if (fillHeight)
            child.height = Qt.binding(() => root.height)
    }
    Component.onCompleted: wireChild()
}

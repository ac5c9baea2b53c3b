import QtQuick
import Tovrin.Core

// Gives its child the available width clamped to the page's maximum content width and stands
// it at the top centre. Without a width from its parent (in a row, say) it takes its implicit
// width, the window's width clamped the same way; a width the parent gives, 0 included, holds.
Item {
    id: root

    property int contentWidth: VaskContentWidth.Working
    // The body of a scaffold also takes the full height it is given.
    property bool fillHeight: false
    default property Item child

    readonly property real maxWidth: VaskContentWidth.maxWidth(contentWidth)
    readonly property real boxWidth: Math.max(0, Math.min(width, maxWidth))

    implicitWidth: Math.max(0, Math.min(Window.width, maxWidth))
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

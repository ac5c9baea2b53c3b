import QtQuick
import Tovrin.Core

// A frosted panel: glass fill and border, radius 24, 20 of padding. Qt 6.4 offers no backdrop
// blur without extra effect modules, so the translucent fill stands alone.
Rectangle {
    id: root

    default property Item child

    implicitWidth: (child ? child.implicitWidth : 0) + 40
    implicitHeight: (child ? child.height : 0) + 40
    radius: 24
    color: Theme.tovrin.glassFill
    border.width: 1
    border.color: Theme.tovrin.glassBorder
    // The 20 of padding keep the content inside the corner arcs, so a plain clip is the shape.
    clip: true

    // Also run once complete: the child's own bindings are set up after it is assigned.
    onChildChanged: wireChild()
    function wireChild() {
        if (!child)
            return
        child.parent = root
        child.x = 20
        child.y = 20
        child.width = Qt.binding(() => Math.max(0, root.width - 40))
    }
    Component.onCompleted: wireChild()
}

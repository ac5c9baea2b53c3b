import QtQuick
import Tovrin.Core

// A plain card: the child with 18 of padding on a fill of radius 24. It ignores taps.
Rectangle {
    id: root

    default property Item child

    implicitWidth: (child ? child.implicitWidth : 0) + 36
    implicitHeight: (child ? child.height : 0) + 36
    radius: 24
    color: Theme.surfaceContainerHigh
    // The 18 of padding keep the content inside the corner arcs, so a plain clip is the shape.
    clip: true

    // Also run once complete: the child's own bindings are set up after it is assigned.
    onChildChanged: wireChild()
    function wireChild() {
        if (!child)
            return
        child.parent = root
        child.x = 18
        child.y = 18
        child.width = Qt.binding(() => Math.max(0, root.width - 36))
    }
    Component.onCompleted: wireChild()
}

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

    onChildChanged: {
        if (!child)
            return
        child.parent = root
        child.x = 20
        child.y = 20
        child.width = Qt.binding(() => Math.max(0, root.width - 40))
    }
}

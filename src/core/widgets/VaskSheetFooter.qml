import QtQuick
import Tovrin.Core

// Footer of a sheet that rides on the on-screen keyboard: lifted by the keyboard's height k,
// with 16 × clamp(k / 48, 0, 1) below its content. Desktop windows have no on-screen keyboard,
// so `keyboardInset` stays 0 unless a platform reports one.
Item {
    id: root

    default property Item child
    property real keyboardInset: 0
    // Rounds the bottom corners inside a desktop dialog.
    property real bottomRadius: 0

    readonly property real t: Math.max(0, Math.min(1, keyboardInset / 48))
    readonly property real innerBottomPadding: 16 * t
    property real lift: keyboardInset
    Behavior on lift {
        NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
    }

    implicitHeight: 1 + 20 + (child ? child.implicitHeight : 0) + innerBottomPadding + lift

    Item {
        id: box
        width: parent.width
        height: parent.height - root.lift

        Rectangle {
            anchors.fill: parent
            radius: root.bottomRadius
            color: Theme.surface
        }
        Rectangle {
            width: parent.width
            height: Math.min(parent.height, root.bottomRadius + 1)
            color: Theme.surface
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.outlineVariant
        }
    }

    // Also run once complete: the child's own bindings are set up after it is assigned.
    onChildChanged: wireChild()
    function wireChild() {
        if (!child)
            return
        child.parent = box
        child.x = 20
        child.y = 21
        child.width = Qt.binding(() => Math.max(0, box.width - 40))
    }
    Component.onCompleted: wireChild()
}

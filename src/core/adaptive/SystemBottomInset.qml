import QtQuick

// Pads its child at the bottom by the system's bottom inset plus `extra`. Desktop windows have
// no system inset, so only `extra` remains unless a platform sets `systemInset`.
Item {
    id: root

    default property Item child
    property real extra: 0
    property real systemInset: 0

    readonly property real bottomPadding: Math.max(0, systemInset) + extra

    implicitWidth: child ? child.implicitWidth : 0
    implicitHeight: (child ? child.implicitHeight : 0) + bottomPadding

    // Also run once complete: the child's own bindings are set up after it is assigned.
    onChildChanged: wireChild()
    function wireChild() {
        if (!child)
            return
        child.parent = root
        child.x = 0
        child.y = 0
        child.width = Qt.binding(() => root.width)
        child.height = Qt.binding(() => Math.max(0, root.height - root.bottomPadding))
    }
    Component.onCompleted: wireChild()
}

import QtQuick

// Fades and lifts a list entry in once when it is first shown: after 40 ms per index
// (index clamped to 0 … 6) it eases out over 320 ms, from 8 below and transparent.
Item {
    id: root

    property int index: 0
    default property Item child
    readonly property int delay: 40 * Math.max(0, Math.min(6, index))
    property real progress: 0

    implicitWidth: child ? child.implicitWidth : 0
    implicitHeight: child ? child.height : 0

    // Also run once complete: the child's own bindings are set up after it is assigned.
    onChildChanged: wireChild()
    function wireChild() {
        if (!child)
            return
        child.parent = root
        child.width = Qt.binding(() => root.width)
        child.opacity = Qt.binding(() => root.progress)
        child.y = Qt.binding(() => (1 - root.progress) * 8)
    }

    SequentialAnimation {
        id: entry
        PauseAnimation { duration: root.delay }
        NumberAnimation { target: root; property: "progress"; from: 0; to: 1; duration: 320; easing.type: Easing.OutCubic }
    }
    Component.onCompleted: {
        wireChild()
        entry.start()
    }
}

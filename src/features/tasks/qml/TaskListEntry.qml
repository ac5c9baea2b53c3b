import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// One entry of the task list: the row, swiped right to left to delete it (after a confirmation),
// dragged by its handle, taking other tasks dropped on it, and, while it is leaving after being
// completed, waiting 1.2 s and then fading and collapsing over 0.32 s.
Item {
    id: entry

    required property int index
    required property string taskId
    required property string title
    required property string taskKey
    required property int depth
    required property bool done
    required property bool hasParent
    required property bool unphased
    required property bool hasChildren
    required property bool expanded
    required property bool leaving
    required property var tags
    required property string reminderLabel
    required property bool reminderPast
    required property TaskTreeNotifier tree
    required property TaskDragCard dragCard

    // 0 at rest, 1 fully collapsed.
    property real collapse: 0
    readonly property bool dropHovered: drop.containsDrag && drop.accepting

    signal openDetails(string taskId)

    function confirmDelete() {
        VaskDialogs.showVaskConfirm(entry, "Delete " + entry.taskKey + "?",
            entry.hasParent ? "This subtask and anything nested under it goes too."
                            : "Anything nested under it goes too.",
            "Delete", true, confirmed => {
                if (confirmed === true)
                    entry.tree.deleteTask(entry.taskId)
                else
                    swipe.close()
            })
    }

    objectName: "task-leaving-" + taskId
    implicitHeight: row.implicitHeight + 4
    height: implicitHeight * (1 - collapse)
    opacity: 1 - collapse
    clip: collapse > 0

    // A row that moves while a card is held over the list may come under it, or leave it.
    onYChanged: entry.dragCard.retarget()
    onLeavingChanged: leaving ? startTimer.restart() : cancelLeaving()
    Component.onCompleted: if (leaving) startTimer.restart()

    function cancelLeaving() {
        startTimer.stop()
        collapseAnimation.stop()
        expandAnimation.restart()
    }

    Timer {
        id: startTimer
        interval: 1200
        onTriggered: if (entry.leaving) collapseAnimation.restart()
    }
    NumberAnimation {
        id: collapseAnimation
        target: entry
        property: "collapse"
        to: 1
        duration: 320
        easing.type: Easing.OutCubic
        onFinished: if (entry.leaving && entry.collapse >= 1) entry.tree.finishLeaving(entry.taskId)
    }
    NumberAnimation {
        id: expandAnimation
        target: entry
        property: "collapse"
        to: 0
        duration: 320
        easing.type: Easing.OutCubic
    }

    // Uncovered by the swipe.
    Rectangle {
        objectName: "dismiss-" + entry.taskId
        anchors.fill: row
        anchors.leftMargin: entry.depth * 22
        radius: 12
        color: Theme.error
        visible: row.x < 0
        VaskIcon {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            name: "delete"
            color: Theme.onError
        }
    }

    TaskRow {
        id: row
        width: entry.width
        taskId: entry.taskId
        taskTitle: entry.title
        taskKey: entry.taskKey
        depth: entry.depth
        done: entry.done
        unphased: entry.unphased
        hasChildren: entry.hasChildren
        expanded: entry.expanded
        tags: entry.tags
        reminderLabel: entry.reminderLabel
        reminderPast: entry.reminderPast
        tree: entry.tree
        dragCard: entry.dragCard
        highlighted: entry.dropHovered
        onOpenDetails: entry.openDetails(entry.taskId)
        onDeleteRequested: entry.confirmDelete()

        Behavior on x {
            enabled: !swipeHandler.active
            NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
        }
    }

    QtObject {
        id: swipe
        function close() { row.x = 0 }
    }
    // Only a right-to-left swipe reacts; past 40 % of the width it asks to delete.
    DragHandler {
        id: swipeHandler
        target: null
        enabled: entry.tree.writable
        xAxis.enabled: true
        yAxis.enabled: false
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchScreen | PointerDevice.TouchPad
        onTranslationChanged: if (active) row.x = Math.min(0, translation.x)
        onActiveChanged: {
            if (active)
                return
            if (-row.x > entry.width * 0.4) {
                row.x = -entry.width
                entry.confirmDelete()
            } else {
                row.x = 0
            }
        }
    }

    DropArea {
        id: drop
        property bool accepting: false
        anchors.fill: parent
        keys: ["tovrin-task"]
        // Its own row takes the drag too, so no other row behind it does, but shows nothing.
        onEntered: accepting = entry.dragCard.taskId !== entry.taskId
        onExited: accepting = false
        onDropped: drop => {
            const dragged = entry.dragCard.taskId
            accepting = false
            if (dragged !== entry.taskId) {
                entry.tree.nestUnder(dragged, entry.taskId)
                drop.accept()
            }
            entry.tree.endDragging()
        }
    }
}

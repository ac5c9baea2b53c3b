import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// The Tasks tab: the counts, the list of visible tasks and the composer dock.
Item {
    id: column

    required property TaskTreeNotifier tree
    required property ProjectDetailScreenState screenState
    property SyncRefresh refresher: null
    // The list scrolls itself while a dragged card is this close to its top or bottom edge.
    readonly property real autoScrollBand: 56
    property bool restored: false

    signal openTaskDetails(string taskId)

    function offset() { return list.contentY - list.originY }
    function maxOffset() { return Math.max(0, list.contentHeight - list.height) }

    // After each change of the tree: restore the offset once, then scroll to a new task.
    // Each list restores once (a list made again after another tab was shown too), and only
    // then saves its own offset.
    function afterTreeChange() {
        const restore = column.restored ? -1 : column.screenState.takeRestoreOffset()
        if (restore >= 0) {
            column.restored = true
            restoreLater.offset = restore
            restoreLater.restart()
        }
        const target = column.screenState.takeScrollTarget()
        if (target.length > 0) {
            scrollLater.taskId = target
            scrollLater.restart()
        }
    }

    // Both wait for the list to take in the change. They are the column's own timers, so they
    // end with it: a call queued with Qt.callLater ran even after the column and its list were
    // deleted.
    Timer {
        id: restoreLater
        property real offset: 0
        interval: 0
        onTriggered: list.contentY = list.originY + Math.max(0, Math.min(offset, column.maxOffset()))
    }
    Timer {
        id: scrollLater
        property string taskId
        interval: 0
        onTriggered: column.scrollToTask(taskId)
    }
    // A column whose page drops it keeps living a moment with its tree still connected.
    Component.onDestruction: {
        restoreLater.stop()
        scrollLater.stop()
    }

    function scrollToTask(taskId) {
        const index = column.tree.rows.indexOf(taskId)
        if (index < 0)
            return
        const from = list.contentY
        scrollAnimation.toEnd = index === list.count - 1
        if (scrollAnimation.toEnd) {
            list.positionViewAtEnd()
        } else {
            list.positionViewAtIndex(index, ListView.Contain)
        }
        const to = list.contentY
        list.contentY = from
        scrollAnimation.to = to
        scrollAnimation.restart()
    }

    Connections {
        target: column.tree
        function onStateChanged() { column.afterTreeChange() }
    }
    Component.onCompleted: afterTreeChange()

    Item {
        id: summary
        width: parent.width
        readonly property bool shown: column.tree.loaded && !column.tree.readFailed
        height: shown ? summaryText.implicitHeight + 8 : 0
        Text {
            id: summaryText
            objectName: "project-task-summary"
            x: 20
            visible: summary.shown
            text: column.tree.openCount + " open · " + column.tree.doneCount + " done"
            textFormat: Text.PlainText
            font: Theme.type.labelMedium
            color: Theme.onSurfaceVariant
        }
    }

    TaskFilterBars {
        id: filterBars
        anchors.top: summary.bottom
        width: parent.width
        projectId: column.screenState.projectId
        bottomPadding: 6
    }

    ListView {
        id: list
        objectName: "project-task-list"
        anchors {
            top: filterBars.bottom
            left: parent.left
            right: parent.right
            bottom: dock.top
        }
        clip: true
        // A drag by a row's handle must not turn into a flick of the list.
        interactive: !card.active
        boundsBehavior: Flickable.DragOverBounds
        // Short lists still scroll, so pulling down always reaches the refresh.
        boundsMovement: Flickable.FollowBoundsBehavior
        flickableDirection: Flickable.VerticalFlick
        cacheBuffer: 400
        model: column.tree.rows
        // The list never releases its current item: the dragged row stays alive (with the handler
        // that holds the pointer) while the list scrolls far away from it.
        currentIndex: card.active ? column.tree.rows.indexOf(card.taskId) : -1
        highlightFollowsCurrentItem: false
        delegate: TaskListEntry {
            width: list.width
            tree: column.tree
            dragCard: card
            onOpenDetails: taskId => column.openTaskDetails(taskId)
        }
        onContentYChanged: {
            card.retarget()
            pinnedToEnd = contentHeight > height && column.offset() >= column.maxOffset() - 2
            if (column.restored)
                column.screenState.scrolled(column.offset())
        }
        // A list scrolled to its end stays there when the dock below grows (the composer's bars
        // open with the field's focus); otherwise they would hide the last rows.
        property bool pinnedToEnd: false
        onHeightChanged: if (pinnedToEnd) contentY = originY + column.maxOffset()

        NumberAnimation {
            id: scrollAnimation
            target: list
            property: "contentY"
            duration: 320
            easing.type: Easing.OutCubic
            // The list's height or its estimated length may have changed meanwhile.
            property bool toEnd: false
            onFinished: if (toEnd) list.positionViewAtEnd()
        }
    }

    // A list that could not be read is not an empty project.
    VaskLoadState {
        objectName: "project-tasks-error"
        anchors.fill: list
        load: column.tree.readFailed ? LoadState.Failed : LoadState.Ready
        errorTitle: "Your tasks could not be read"
        retryHandler: () => column.tree.retry()
    }

    VaskPullToRefresh {
        flickable: list
        indicatorObjectName: "sync-refresh-indicator"
        refreshing: column.refresher !== null && column.refresher.syncing
        refreshHandler: column.refresher ? () => column.refresher.refresh(false) : null
    }

    // Scrolls the list while a dragged card rests near one of its edges.
    Timer {
        interval: 16
        repeat: true
        running: card.active
        onTriggered: {
            const y = list.mapFromItem(column, 0, card.pointerY).y
            let step = 0
            if (y < column.autoScrollBand)
                step = -Math.ceil((column.autoScrollBand - y) / 4)
            else if (y > list.height - column.autoScrollBand)
                step = Math.ceil((y - (list.height - column.autoScrollBand)) / 4)
            if (step !== 0)
                list.contentY = list.originY + Math.max(0, Math.min(column.offset() + step, column.maxOffset()))
        }
    }

    TaskComposerDock {
        id: dock
        anchors {
            left: parent.left
            right: parent.right
            bottom: parent.bottom
        }
        tree: column.tree
        visible: column.tree.writable
        height: visible ? implicitHeight : 0
    }

    TaskDragCard {
        id: card
        tree: column.tree
        area: column
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Planner

// Week navigation, the week strip and the selected day's planned time.
Item {
    id: root
    property var editorOpener: null
    property SyncRefresh refresher: null

    Column {
        id: top
        anchors { left: parent.left; right: parent.right; leftMargin: 12; rightMargin: 12 }
        spacing: 8
        topPadding: 4
        Item {
            width: parent.width
            height: previous.height
            VaskIconButton {
                id: previous
                objectName: "planner-previous-week"
                Accessible.role: Accessible.Button
                Accessible.name: "Previous week"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                icon: "chevron_left"
                tooltip: "Previous week"
                pressHandler: () => PlannerNotifier.previousWeek()
            }
            VaskTextButton {
                objectName: "planner-month"
                Accessible.role: Accessible.Button
                Accessible.name: label
                anchors.centerIn: parent
                label: PlannerNotifier.monthLabel
                textColor: Theme.onSurface
                pressHandler: () => PlannerNotifier.today()
            }
            VaskIconButton {
                objectName: "planner-next-week"
                Accessible.role: Accessible.Button
                Accessible.name: "Next week"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: "chevron_right"
                tooltip: "Next week"
                pressHandler: () => PlannerNotifier.nextWeek()
            }
        }
        WeekStrip { width: parent.width }
    }

    PullToRefresh {
        anchors { top: top.bottom; topMargin: 12; left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 20; rightMargin: 20 }
        refresher: root.refresher
        flickable: list
        ListView {
            id: list
            objectName: "planner-occurrences"
            anchors.fill: parent
            visible: PlannerNotifier.status !== "error" && PlannerNotifier.status !== "loading"
            spacing: 10
            clip: true
            model: PlannerNotifier.occurrences
            bottomMargin: 24
            delegate: OccurrenceCard {
                width: ListView.view.width
                editHandler: (date, blockId) => root.editorOpener(date, blockId)
            }
        }
        // Blocks that could not be read are not an empty day.
        VaskLoadState {
            objectName: "planner-error"
            anchors.fill: parent
            load: PlannerNotifier.status === "error" ? LoadState.Failed
                  : PlannerNotifier.status === "loading" ? LoadState.Loading : LoadState.Ready
            errorTitle: "Your plan could not be read"
            retryHandler: () => PlannerNotifier.retry()
        }
        EmptyState {
            objectName: "planner-empty"
            anchors.fill: parent
            visible: list.count === 0 && PlannerNotifier.status !== "loading" && PlannerNotifier.status !== "error"
            icon: "event_available"
            title: "Nothing planned"
            message: PlannerNotifier.emptyMessage
            actionLabel: "Block out time"
            actionHandler: () => root.editorOpener(PlannerNotifier.selectedDay)
        }
    }
}

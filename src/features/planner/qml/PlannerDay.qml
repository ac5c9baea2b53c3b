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
            height: 44
            VaskIconButton {
                objectName: "planner-previous-week"
                anchors.left: parent.left
                icon: "chevron_left"
                tooltip: "Previous week"
                pressHandler: () => PlannerNotifier.previousWeek()
            }
            VaskPressable {
                objectName: "planner-month"
                anchors.centerIn: parent
                width: month.implicitWidth + 24
                height: 40
                tapHandler: () => PlannerNotifier.today()
                Accessible.role: Accessible.Button
                Accessible.name: month.text
                Text {
                    id: month
                    anchors.centerIn: parent
                    text: PlannerNotifier.monthLabel
                    textFormat: Text.PlainText
                    font: Theme.type.titleSmall
                    color: Theme.onSurface
                }
            }
            VaskIconButton {
                objectName: "planner-next-week"
                anchors.right: parent.right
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
            spacing: 10
            clip: true
            model: PlannerNotifier.occurrences
            bottomMargin: 24
            delegate: OccurrenceCard {
                width: ListView.view.width
                editHandler: (date, blockId) => root.editorOpener(date, blockId)
            }
        }
        EmptyState {
            objectName: "planner-empty"
            anchors.fill: parent
            visible: list.count === 0 && PlannerNotifier.status !== "loading"
            icon: "event_available"
            title: "Nothing planned"
            message: PlannerNotifier.emptyMessage
            actionLabel: "Block out time"
            actionHandler: () => root.editorOpener(PlannerNotifier.selectedDay)
        }
    }
}

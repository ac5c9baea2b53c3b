import QtQuick
import Tovrin.Core
import Tovrin.Planner

// Monday to Sunday of the shown week, each an equal share of the width.
Row {
    id: root
    objectName: "planner-week-strip"
    Repeater {
        model: PlannerNotifier.days
        WeekDayCell {
            width: root.width / 7
            selectHandler: day => PlannerNotifier.selectDay(day)
        }
    }
}

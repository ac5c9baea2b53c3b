import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// A month calendar (weeks start on Monday). A tap on a day calls `dateHandler(date)`; the
// picker shows the new date once it is passed back as `selectedDate`. Days outside
// `minimumDate` … `maximumDate` (when given) are inert. Day cells are "date-picker-day-<d>".
// A day chosen with the keyboard that hides the calendar gives the keyboard to `returnFocus`
// (the button that opened it), where it would otherwise fall to the sheet's first control.
Column {
    id: root

    property date selectedDate: new Date()
    property var minimumDate
    property var maximumDate
    property var dateHandler: null
    property Item returnFocus: null
    property int shownYear: selectedDate.getFullYear()
    property int shownMonth: selectedDate.getMonth()
    readonly property var locale: Qt.locale("en_US")

    function sameDay(a, b) {
        return a && b && a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth()
            && a.getDate() === b.getDate()
    }
    function allowed(d) {
        const day = new Date(d.getFullYear(), d.getMonth(), d.getDate())
        if (minimumDate && day < new Date(minimumDate.getFullYear(), minimumDate.getMonth(), minimumDate.getDate()))
            return false
        if (maximumDate && day > new Date(maximumDate.getFullYear(), maximumDate.getMonth(), maximumDate.getDate()))
            return false
        return true
    }
    function choose(day) {
        // Read before the handler runs: it may close the calendar and change what opened it.
        const back = returnFocus
        let at = Window.activeFocusItem
        while (at && at !== root)
            at = at.parent
        if (typeof dateHandler === "function")
            dateHandler(day)
        if (at === root && !root.visible && back && back.visible && back.enabled)
            back.forceActiveFocus(Qt.TabFocusReason)
    }
    function showMonth(delta) {
        const d = new Date(shownYear, shownMonth + delta, 1)
        shownYear = d.getFullYear()
        shownMonth = d.getMonth()
    }
    // Leading blanks before the 1st: Monday is the first column.
    readonly property int leading: (new Date(shownYear, shownMonth, 1).getDay() + 6) % 7
    readonly property int daysInMonth: new Date(shownYear, shownMonth + 1, 0).getDate()

    spacing: 8
    width: 7 * 44

    RowLayout {
        width: parent.width

        Text {
            objectName: "date-picker-month"
            Layout.fillWidth: true
            leftPadding: 8
            text: root.locale.standaloneMonthName(root.shownMonth, Locale.LongFormat) + " " + root.shownYear
            font: Theme.type.titleMedium
            color: Theme.onSurface
        }
        VaskIconButton {
            objectName: "date-picker-previous"
            icon: "chevron_left"
            tooltip: "Previous month"
            size: 36
            pressHandler: () => root.showMonth(-1)
        }
        VaskIconButton {
            objectName: "date-picker-next"
            icon: "chevron_right"
            tooltip: "Next month"
            size: 36
            pressHandler: () => root.showMonth(1)
        }
    }

    Grid {
        columns: 7

        Repeater {
            model: 7
            Text {
                required property int index
                width: 44
                height: 28
                text: root.locale.dayName((index + 1) % 7, Locale.NarrowFormat)
                font: Theme.type.labelMedium
                color: Theme.onSurfaceVariant
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        Repeater {
            model: root.leading + root.daysInMonth
            Item {
                id: cell
                required property int index
                readonly property int day: index - root.leading + 1
                readonly property date date: new Date(root.shownYear, root.shownMonth, Math.max(1, day))
                readonly property bool isDay: day >= 1
                readonly property bool selected: isDay && root.sameDay(date, root.selectedDate)
                readonly property bool today: isDay && root.sameDay(date, new Date())
                readonly property bool open: isDay && root.allowed(date)
                width: 44
                height: 40

                VaskPressable {
                    visible: cell.isDay
                    objectName: cell.isDay ? "date-picker-day-" + cell.day : ""
                    anchors.centerIn: parent
                    radius: 18
                    accessibleName: cell.isDay ? Qt.formatDate(cell.date, "MMMM d, yyyy") : ""
                    accessibleSelectable: true
                    accessibleSelected: cell.selected
                    primaryFill: cell.selected
                    tapHandler: cell.open ? () => root.choose(cell.date) : null

                    Rectangle {
                        implicitWidth: 36
                        implicitHeight: 36
                        radius: 18
                        color: cell.selected ? Theme.primary : "transparent"
                        border.width: cell.today && !cell.selected ? 1 : 0
                        border.color: Theme.primary

                        Text {
                            anchors.centerIn: parent
                            text: cell.day
                            font: Theme.type.bodyMedium
                            color: cell.selected ? Theme.onPrimary : Theme.onSurface
                            opacity: cell.open ? 1 : 0.38
                        }
                    }
                }
            }
        }
    }
}

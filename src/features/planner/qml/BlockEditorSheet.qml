import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Planner

// Adds a block of planned time, or edits one; closes with the notice to show (or "").
VaskSheetLayout {
    id: sheet
    objectName: "block-editor-sheet"
    required property BlockEditor editor
    // Which picker is open: "", "start", "end", "date" or "repeatEnd".
    property string picker: ""
    title: editor.title
    subtitle: "Time is blocked out against one project."

    Connections {
        target: sheet.editor
        function onFinished(notice) { VaskSheet.close(sheet, notice) }
    }

    // Projects that could not be read are not "no project yet". Blocks that could not be read
    // are the plan's to tell: a new block needs none of them.
    VaskLoadState {
        objectName: "block-editor-load"
        width: parent ? parent.width : 0
        compact: true
        load: PlannerNotifier.projectsLoad
        errorTitle: "Your projects could not be read"
        retryHandler: () => PlannerNotifier.retry()
    }
    Text {
        objectName: "block-editor-no-projects"
        visible: PlannerNotifier.projectsLoad === LoadState.Ready && projectChoice.count === 0
        width: parent ? parent.width : 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "Add a project first — time is blocked out against one."
        textFormat: Text.PlainText
        font: Theme.type.bodyMedium
        color: Theme.tovrin.muted
    }
    // The block's project; a block keeps its project once made.
    VaskDropdown {
        id: projectChoice
        objectName: "block-editor-project"
        // Counted by the drop-down, so a plain list and a list model both work.
        visible: count > 0
        width: parent ? parent.width : 0
        label: "Project"
        hint: "Choose a project"
        model: sheet.editor.projects
        textRole: "displayName"
        valueRole: "projectId"
        selectedValue: sheet.editor.projectId
        enabled: !sheet.editor.editing
        changeHandler: id => sheet.editor.setProject(id)
    }
    Item { height: 16 }
    RowLayout {
        width: parent ? parent.width : 0
        Column {
            Layout.fillWidth: true
            Text { text: "Repeat weekly"; textFormat: Text.PlainText; font: Theme.type.titleSmall; color: Theme.onSurface }
            Text {
                text: sheet.editor.repeatsWeekly ? "On selected days" : "One time only"
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: Theme.onSurfaceVariant
            }
        }
        VaskSwitch {
            objectName: "block-editor-weekly"
            value: sheet.editor.repeatsWeekly
            changeHandler: on => sheet.editor.setRepeatsWeekly(on)
            Accessible.role: Accessible.CheckBox
            Accessible.name: "Repeat weekly"
        }
    }
    Item { height: 12 }
    Column {
        visible: sheet.editor.repeatsWeekly
        width: parent ? parent.width : 0
        spacing: 8
        Text { text: "Repeats on"; textFormat: Text.PlainText; font: Theme.type.labelMedium; color: Theme.onSurfaceVariant }
        Row {
            spacing: 6
            Repeater {
                model: ["M", "T", "W", "T", "F", "S", "S"]
                WeekdayToggle {
                    required property string modelData
                    required property int index
                    objectName: "block-editor-day-" + (index + 1)
                    label: modelData
                    selected: sheet.editor.weekdays[index] === true
                    changeHandler: () => sheet.editor.toggleWeekday(index + 1)
                }
            }
        }
        Row {
            spacing: 4
            VaskTextButton {
                id: repeatEndButton
                objectName: "block-editor-repeat-end"
                Accessible.role: Accessible.Button
                Accessible.name: label
                label: sheet.editor.repeatEndText
                pressHandler: () => sheet.picker = sheet.picker === "repeatEnd" ? "" : "repeatEnd"
            }
            VaskIconButton {
                objectName: "block-editor-remove-end"
                Accessible.role: Accessible.Button
                Accessible.name: "Remove the end date"
                visible: sheet.editor.hasRepeatEnd
                icon: "close"
                tooltip: "Remove the end date"
                size: 36
                pressHandler: () => sheet.editor.clearRepeatEnd()
            }
        }
    }
    VaskTextButton {
        id: dateButton
        objectName: "block-editor-date"
        Accessible.role: Accessible.Button
        Accessible.name: label
        visible: !sheet.editor.repeatsWeekly
        label: sheet.editor.dateText
        pressHandler: () => sheet.picker = sheet.picker === "date" ? "" : "date"
    }
    // Made afresh for each opening, so it starts from the value it edits.
    Loader {
        active: sheet.picker === "date" || sheet.picker === "repeatEnd"
        visible: active
        width: parent ? Math.min(parent.width, 360) : 0
        sourceComponent: VaskDatePicker {
            objectName: "block-editor-date-picker"
            selectedDate: sheet.picker === "repeatEnd" ? sheet.editor.repeatEndDate : sheet.editor.date
            minimumDate: sheet.picker === "repeatEnd" ? sheet.editor.repeatStart : new Date(2020, 0, 1)
            maximumDate: new Date(2100, 0, 1)
            returnFocus: sheet.picker === "repeatEnd" ? repeatEndButton : dateButton
            dateHandler: day => {
                if (sheet.picker === "repeatEnd")
                    sheet.editor.setRepeatEnd(day)
                else
                    sheet.editor.setDate(day)
                sheet.picker = ""
            }
        }
    }
    Item { height: 12 }
    Row {
        spacing: 12
        VaskButton {
            objectName: "block-editor-start"
            Accessible.role: Accessible.Button
            Accessible.name: label
            fullWidth: false
            emphasis: VaskButtonEmphasis.Secondary
            label: sheet.editor.startText
            pressHandler: () => sheet.picker = sheet.picker === "start" ? "" : "start"
        }
        VaskButton {
            objectName: "block-editor-end"
            Accessible.role: Accessible.Button
            Accessible.name: label
            fullWidth: false
            emphasis: VaskButtonEmphasis.Secondary
            label: sheet.editor.endText
            pressHandler: () => sheet.picker = sheet.picker === "end" ? "" : "end"
        }
    }
    Loader {
        id: timeLoader
        // A new picker for each of the two times, starting from that time.
        property string shownFor: sheet.picker === "start" || sheet.picker === "end" ? sheet.picker : ""
        active: false
        visible: active
        onShownForChanged: { active = false; active = shownFor.length > 0 }
        sourceComponent: VaskTimePicker {
            objectName: "block-editor-time-picker"
            readonly property int shown: timeLoader.shownFor === "end" ? sheet.editor.endMinute : sheet.editor.startMinute
            hour: Math.floor(shown / 60) % 24
            minute: shown % 60
            changeHandler: (h, m) => {
                if (timeLoader.shownFor === "end")
                    sheet.editor.setEnd(h, m)
                else
                    sheet.editor.setStart(h, m)
            }
        }
    }
    Text {
        objectName: "block-editor-validation"
        visible: text.length > 0
        topPadding: 8
        text: sheet.editor.validation
        textFormat: Text.PlainText
        font: Theme.type.bodySmall
        color: Theme.error
    }
    Item { height: 16 }
    VaskButton {
        objectName: "block-editor-submit"
        Accessible.role: Accessible.Button
        Accessible.name: label
        label: sheet.editor.primaryText
        loading: sheet.editor.saving
        // Without a handler the kit's button is dimmed and out of the Tab order.
        pressHandler: sheet.editor.canSubmit ? () => sheet.editor.submit() : null
    }
}

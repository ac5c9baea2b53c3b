import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Scopes

// Edits one version's name, build number and target date, or deletes it. Works on the version
// as it was when opened ({id, name, displayName, buildNumber, targetDate, released}).
VaskSheetLayout {
    id: sheet
    objectName: "version-editor-sheet"

    property VersionsScreenModel model: null
    property var version: ({})
    // The chosen target date; undefined when there is none.
    property var targetDate: version.targetDate ? new Date(version.targetDate) : undefined
    property bool picking: false
    readonly property int thisYear: new Date().getFullYear()

    title: "Edit " + version.displayName
    subtitle: version.released ? "Released." : "Not released yet."
    footer: VaskButton {
        objectName: "version-save"
        label: "Save"
        pressHandler: sheet.save
        Accessible.role: Accessible.Button
        Accessible.name: label
    }

    function save() {
        model.saveVersion(version.id, buildField.text, nameField.text,
                          sheet.targetDate === undefined ? new Date(NaN) : sheet.targetDate,
                          closed => { if (closed) VaskSheet.close(sheet, true) })
    }

    function remove() {
        VaskDialogs.showVaskConfirm(sheet, model.deleteTitle(version.id), model.deleteMessage(version.id), "Delete", true,
            confirmed => {
                if (confirmed !== true)
                    return
                model.deleteVersion(version.id)
                VaskSheet.close(sheet, true)
            })
    }

    VaskTextField {
        id: nameField
        objectName: "version-name"
        label: "Name"
        hint: "1.2.0"
        text: sheet.version.name ?? ""
        autofocus: true
        maximumLength: 40
        inputMethodHints: Qt.ImhNoAutoUppercase
        submitHandler: () => sheet.save()
    }
    Item { implicitHeight: 12 }
    VaskTextField {
        id: buildField
        objectName: "version-build-number"
        label: "Build number (optional)"
        hint: "1"
        text: sheet.version.buildNumber ?? ""
        inputMethodHints: Qt.ImhDigitsOnly
        inputValidator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
        submitHandler: () => sheet.save()
    }
    Item { implicitHeight: 16 }
    Text {
        text: "Target date"
        textFormat: Text.PlainText
        font.family: Theme.type.labelMedium.family
        font.pixelSize: Theme.type.labelMedium.pixelSize
        font.weight: 600
        color: Theme.onSurfaceVariant
    }
    Item { implicitHeight: 8 }
    RowLayout {
        spacing: 8
        VaskButton {
            id: targetDateButton
            objectName: "version-target-date"
            Layout.fillWidth: true
            emphasis: VaskButtonEmphasis.Secondary
            icon: "calendar_today"
            label: sheet.targetDate === undefined ? "No target date" : sheet.model.mediumDate(sheet.targetDate)
            pressHandler: () => sheet.picking = !sheet.picking
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
        VaskIconButton {
            objectName: "version-clear-target-date"
            visible: sheet.targetDate !== undefined
            icon: "close"
            tooltip: "Clear target date"
            pressHandler: () => { sheet.targetDate = undefined; sheet.picking = false }
            Accessible.role: Accessible.Button
            Accessible.name: tooltip
        }
    }
    Item {
        visible: sheet.picking
        implicitHeight: visible ? picker.implicitHeight + 12 : 0
        VaskDatePicker {
            id: picker
            objectName: "version-date-picker"
            y: 12
            anchors.horizontalCenter: parent.horizontalCenter
            selectedDate: sheet.targetDate !== undefined ? sheet.targetDate : new Date()
            minimumDate: new Date(sheet.thisYear - 1, 0, 1)
            maximumDate: new Date(sheet.thisYear + 5, 0, 1)
            returnFocus: targetDateButton
            dateHandler: date => {
                sheet.targetDate = new Date(date.getFullYear(), date.getMonth(), date.getDate())
                sheet.picking = false
            }
        }
    }
    Item { implicitHeight: 20 }
    VaskButton {
        objectName: "version-delete"
        emphasis: VaskButtonEmphasis.Danger
        icon: "delete_outline"
        label: "Delete version"
        pressHandler: sheet.remove
        Accessible.role: Accessible.Button
        Accessible.name: label
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Scopes

// Creates or edits a scope or a phase. The mode follows from what is given: nothing (new
// scope), scopeId (edit scope), newPhaseScopeId (new phase) or phaseId (edit phase).
VaskSheetLayout {
    id: sheet

    property ScopesNotifier notifier
    property string scopeId
    property string phaseId
    property string newPhaseScopeId
    property string initialName
    property string initialVersionId
    property var initialDeadline: null
    readonly property bool isNewPhase: newPhaseScopeId.length > 0
    readonly property bool isPhase: phaseId.length > 0 || isNewPhase
    readonly property bool isNewScope: scopeId.length === 0 && !isPhase
    property bool alive: true

    objectName: "scope-editor-sheet"
    title: isNewPhase ? "New phase" : phaseId.length > 0 ? "Edit phase" : isNewScope ? "New scope" : "Edit scope"
    Component.onDestruction: alive = false

    // True while a save is being stored: the sheet closes once it is, and stays open (with a
    // toast and the typed text) when it is not.
    property bool saving: false

    function save() {
        const name = nameField.text.trim()
        if (name.length === 0 || saving)
            return
        const versionId = version.chosenId
        const deadline = deadlineField.deadline
        const none = new Date(NaN)
        const stored = failure => {
            if (!sheet.alive)
                return
            sheet.saving = false
            if (failure.length > 0)
                Toasts.showErrorToast(failure)
            else
                VaskSheet.close(sheet, true)
        }
        saving = true
        if (isNewPhase) {
            notifier.requestAddPhase(newPhaseScopeId, deadline ? deadline : none, name, versionId, stored)
        } else if (isNewScope) {
            notifier.requestAddScope(name, stored)
        } else {
            // Compared with what the sheet opened with, never with the current row.
            if (phaseId.length > 0)
                notifier.requestSavePhase(phaseId, initialName, initialVersionId,
                                          initialDeadline ? initialDeadline : none, name, versionId,
                                          deadline ? deadline : none, stored)
            else
                notifier.requestSaveScope(scopeId, initialName, initialVersionId, name, versionId, stored)
        }
    }

    function deletePhase() {
        notifier.requestDescribePhaseDeletion(phaseId, (refusal, summary) => {
            if (!sheet.alive)
                return
            if (refusal.length > 0) {
                Toasts.showErrorToast(refusal)
                return
            }
            VaskDialogs.showVaskConfirm(sheet, "Delete this phase?", summary, "Delete", true, confirmed => {
                if (confirmed !== true || !sheet.alive)
                    return
                sheet.notifier.requestDeletePhase(sheet.phaseId, () => {
                    if (sheet.alive)
                        VaskSheet.close(sheet, true)
                })
            })
        })
    }

    function deleteScope() {
        VaskDialogs.showVaskConfirm(sheet, "Delete this scope?",
                                    "Its phases go with it. The tasks inside them are moved out, not deleted.",
                                    "Delete", true, confirmed => {
            if (confirmed !== true || !sheet.alive)
                return
            sheet.notifier.requestDeleteScope(sheet.scopeId)
            VaskSheet.close(sheet, true)
        })
    }

    VaskTextField {
        id: nameField
        objectName: "scope-editor-name"
        width: parent.width
        label: "Name"
        hint: sheet.isPhase ? "Phase 1" : "v1"
        // The store takes at most this many; a longer name would be refused after the sheet closed.
        maximumLength: sheet.isPhase ? 80 : 60
        text: sheet.initialName
        autofocus: sheet.isNewScope || sheet.isNewPhase
        submitHandler: () => sheet.save()
    }

    VersionChoice {
        id: version
        objectName: "scope-editor-version"
        width: parent.width
        visible: !sheet.isNewScope && choices !== null && choices.count > 0
        notifier: sheet.notifier
        label: sheet.isPhase ? "Ships in" : "Phases default to"
        chosenId: sheet.initialVersionId
    }

    DeadlineField {
        id: deadlineField
        objectName: "phase-deadline-field"
        width: parent.width
        visible: sheet.isPhase
        deadline: sheet.initialDeadline
    }

    Item {
        width: 1
        height: 8
        visible: !sheet.isNewScope && !sheet.isNewPhase
    }
    VaskButton {
        objectName: "scope-editor-delete"
        visible: !sheet.isNewScope && !sheet.isNewPhase
        width: parent.width
        label: sheet.isPhase ? "Delete phase" : "Delete scope"
        emphasis: VaskButtonEmphasis.Danger
        pressHandler: () => sheet.isPhase ? sheet.deletePhase() : sheet.deleteScope()
    }

    footer: VaskButton {
        objectName: "scope-editor-save"
        label: sheet.isNewPhase ? "Add phase" : "Save"
        loading: sheet.saving
        pressHandler: () => sheet.save()
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Scopes

// The roadmap tab of a project: its scopes with their phases, or one of the two reorder views.
// Everything it shows comes from the project's roadmap state holder.
Rectangle {
    id: roadmap

    property string projectId
    readonly property ScopesNotifier notifier: projectId.length > 0 ? ScopesNotifiers.of(projectId) : null
    readonly property bool loaded: notifier !== null && notifier.loadState === LoadState.Ready
    readonly property bool empty: loaded && notifier.scopes.count === 0
    readonly property string mode: notifier ? notifier.reorderMode : "none"

    objectName: "scopes-view"
    color: Theme.surface

    function present(origin, component, properties, onResult) {
        VaskSheet.show(origin, component, properties, onResult)
    }

    function showRefusal(text) {
        if (text && text.length > 0 && roadmap.visible)
            Toasts.showErrorToast(text)
    }

    function openScopeEditor(scope) {
        present(roadmap, editorSheet, scope ? { notifier: roadmap.notifier, scopeId: scope.scopeId,
                                                    initialName: scope.name,
                                                    initialVersionId: scope.defaultVersionId || "" }
                                                : { notifier: roadmap.notifier })
    }
    function openNewPhase(scopeId, phaseCount) {
        present(roadmap, editorSheet, { notifier: roadmap.notifier, newPhaseScopeId: scopeId,
                                            initialName: RoadmapFormat.nextPhaseName(phaseCount) })
    }
    function openPhaseEditor(phase) {
        present(roadmap, editorSheet, { notifier: roadmap.notifier, phaseId: phase.phaseId,
                                            initialName: phase.name, initialVersionId: phase.versionId || "",
                                            initialDeadline: phase.deadline || null })
    }
    function openPicker(phase) {
        present(roadmap, pickerSheet, { projectId: roadmap.projectId, phaseId: phase.phaseId })
    }
    // Finish: the phase as the state has it now, the sheet's choice, then the operation.
    function finish(phaseId, origin) {
        const phase = RoadmapFormat.phaseForFinishing(roadmap.notifier, phaseId)
        if (!phase.phaseId)
            return
        present(origin, finishSheet, { notifier: roadmap.notifier, phaseName: phase.name, done: phase.done,
                                              total: phase.total, initialVersionId: phase.shipsInVersionId },
                       choice => {
            if (choice === undefined || choice === null)
                return
            roadmap.notifier.requestFinishPhase(phaseId, choice.versionId, refusal => {
                if (origin)
                    roadmap.showRefusal(refusal)
            })
        })
    }
    function reorderPhases(scopeId, from, to) {
        showRefusal(notifier.requestReorderPhases(scopeId, from, to))
    }
    function reorderScopes(from, to) {
        showRefusal(notifier.requestReorderScopes(from, to))
    }

    // Refusals of the operations that answer nothing (saves from the editor, reopening, the
    // expansion's store) land in the state's error; they are shown once here.
    Connections {
        target: roadmap.notifier
        function onStateChanged() {
            if (roadmap.notifier.error.length === 0)
                return
            const text = roadmap.notifier.error
            roadmap.notifier.clearError()
            // Raised while the roadmap is not on screen: not shown later, out of context.
            if (roadmap.visible)
                Toasts.showErrorToast(text)
        }
    }
    // An error left from before this view existed belongs to another screen.
    Component.onCompleted: if (notifier) notifier.clearError()
    onVisibleChanged: if (visible && notifier) notifier.clearError()

    Component { id: editorSheet; ScopeEditorSheet {} }
    Component { id: finishSheet; FinishPhaseSheet {} }
    Component { id: pickerSheet; PhaseTaskPickerSheet {} }

    // One PhaseRow wired to the view's flows; used by the normal and the phase reorder views.
    Component {
        id: phaseRowComponent
        PhaseRow {
            finishHandler: (phaseId, origin) => roadmap.finish(phaseId, origin)
            reopenHandler: phaseId => roadmap.notifier.requestReopenPhase(phaseId)
            editHandler: phase => roadmap.openPhaseEditor(phase)
            addTasksHandler: phase => roadmap.openPicker(phase)
        }
    }

    VaskLoadState {
        objectName: "scopes-load"
        visible: roadmap.notifier !== null && load !== LoadState.Ready
        anchors.fill: parent
        load: roadmap.notifier ? roadmap.notifier.loadState : LoadState.Loading
        errorTitle: "Your roadmap could not be read"
        retryHandler: () => roadmap.notifier.retry()
    }

    EmptyState {
        objectName: "scopes-empty"
        visible: roadmap.empty
        anchors.fill: parent
        icon: "flag"
        title: "No scopes yet"
        message: "A scope is a delivery horizon — v1, v2, post-launch. Adding one gives the project an edge, which is what makes finishing possible."
        actionLabel: "Add a scope"
        actionHandler: () => roadmap.openScopeEditor(null)
    }

    Loader {
        anchors.fill: parent
        active: roadmap.loaded && !roadmap.empty
        sourceComponent: roadmap.mode === "scopes" ? scopeReorder : roadmap.mode === "phases" ? phaseReorder : normal
    }

    Component {
        id: normal
        RoadmapList {
            view: roadmap
            phaseRow: phaseRowComponent
        }
    }
    Component {
        id: phaseReorder
        PhaseReorderList {
            view: roadmap
            phaseRow: phaseRowComponent
        }
    }
    Component {
        id: scopeReorder
        ScopeReorderList {
            view: roadmap
        }
    }
}

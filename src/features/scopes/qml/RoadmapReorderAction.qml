import QtQuick
import Tovrin.Core
import Tovrin.Scopes

// The project page's header action for the roadmap: "Reorder roadmap" opens the choice and
// starts that mode; "Done ordering" ends it.
VaskIconButton {
    id: action

    property string projectId
    readonly property ScopesNotifier notifier: projectId.length > 0 ? ScopesNotifiers.of(projectId) : null
    readonly property bool ordering: notifier !== null && notifier.reorderMode !== "none"

    property Component reorderSheet: Component { RoadmapReorderSheet {} }

    objectName: ordering ? "roadmap-done-ordering" : "roadmap-reorder"
    icon: ordering ? "done" : "swap_vert"
    tooltip: ordering ? "Done ordering" : "Reorder roadmap"
    pressHandler: () => {
        if (action.ordering) {
            action.notifier.finishReordering()
            return
        }
        VaskSheet.show(action, action.reorderSheet, {}, mode => {
            if (mode === "scopes")
                action.notifier.startScopeReordering()
            else if (mode === "phases")
                action.notifier.startPhaseReordering()
        })
    }
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
}

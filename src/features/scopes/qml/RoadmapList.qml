import QtQuick
import Tovrin.Core
import Tovrin.Scopes

// The normal roadmap: each scope's header and, while it is expanded, its phases; then "Add a scope".
ListView {
    id: list

    property Item view
    property Component phaseRow

    objectName: "scopes-list"
    clip: true
    spacing: 4
    boundsBehavior: Flickable.StopAtBounds
    model: view.notifier.scopes
    leftMargin: 16
    rightMargin: 16
    bottomMargin: 24

    delegate: Column {
        id: scopeBlock
        required property var model
        width: list.width - list.leftMargin - list.rightMargin
        spacing: 8

        ScopeSection {
            width: parent.width
            scopeId: scopeBlock.model.scopeId
            name: scopeBlock.model.name
            status: scopeBlock.model.status
            phaseCount: scopeBlock.model.phaseCount
            doneCount: scopeBlock.model.doneCount
            taskCount: scopeBlock.model.taskCount
            expanded: scopeBlock.model.expanded
            toggleHandler: () => list.view.notifier.toggleScopeExpanded(scopeBlock.model.scopeId)
            editHandler: () => list.view.openScopeEditor(scopeBlock.model)
            addPhaseHandler: () => list.view.openNewPhase(scopeBlock.model.scopeId, scopeBlock.model.phaseCount)
        }

        Repeater {
            model: scopeBlock.model.expanded ? scopeBlock.model.phases : null
            delegate: Loader {
                required property var model
                width: scopeBlock.width
                sourceComponent: list.phaseRow
                onLoaded: item.phase = Qt.binding(() => model)
            }
        }
        Item { width: 1; height: 4 }
    }

    footer: Item {
        width: list.width - list.leftMargin - list.rightMargin
        height: addScope.implicitHeight + 24
        VaskButton {
            id: addScope
            objectName: "scopes-add-scope"
            y: 12
            width: parent.width
            label: "Add a scope"
            icon: "add"
            emphasis: VaskButtonEmphasis.Secondary
            pressHandler: () => list.view.openScopeEditor(null)
        }
    }
}

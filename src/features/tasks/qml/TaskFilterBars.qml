import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// The phase filter bar (while the roadmap has open phases, or a phase filter holds, so a filter on
// a phase finished meanwhile can still be cleared) and the tag filter bar above the task list.
// "New tag" opens the tag editor.
Column {
    id: bars

    required property string projectId

    spacing: 6

    TaskFilterState {
        id: filters
        projectId: bars.projectId
    }

    component ChipRow: Flickable {
        default property alias chips: chipRow.data
        width: bars.width
        height: visible ? chipRow.height : 0
        contentWidth: chipRow.width + 16
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Row {
            id: chipRow
            x: 8
            spacing: 6
        }
    }

    // Phases that could not be read are not a roadmap without phases.
    VaskLoadState {
        objectName: "task-phase-filter-load"
        x: 8
        width: bars.width - 16
        compact: true
        load: filters.phasesLoad === LoadState.Failed ? LoadState.Failed : LoadState.Ready
        errorTitle: "This project\u2019s phases could not be read"
        retryHandler: () => filters.retryPhases()
    }
    ChipRow {
        objectName: "task-phase-filter-bar"
        visible: filters.phasesLoad === LoadState.Ready && (filters.phases.count > 0 || !filters.allPhases)

        VaskChip {
            objectName: "task-phase-filter-all"
            label: "All"
            selected: filters.allPhases
            selectionHandler: () => filters.choosePhase("")
            Accessible.role: Accessible.RadioButton
            Accessible.name: "All phases"
        }
        VaskChip {
            objectName: "task-phase-filter-unfiled"
            label: "No phase"
            accentColor: Theme.tovrin.warning
            selected: filters.unfiledOnly
            selectionHandler: () => filters.toggleUnfiled()
            Accessible.role: Accessible.RadioButton
            Accessible.name: label
        }
        Repeater {
            model: filters.phases
            VaskChip {
                required property var modelData
                objectName: "task-phase-filter-" + modelData.id
                label: modelData.label
                selected: modelData.selected
                selectionHandler: () => filters.choosePhase(modelData.id)
                Accessible.role: Accessible.RadioButton
                Accessible.name: label
            }
        }
    }

    // Tags that could not be read are not a project without tags.
    VaskLoadState {
        objectName: "task-tag-filter-load"
        x: 8
        width: bars.width - 16
        compact: true
        load: filters.tagsLoad === LoadState.Failed ? LoadState.Failed : LoadState.Ready
        errorTitle: "This project\u2019s tags could not be read"
        retryHandler: () => filters.retryTags()
    }
    ChipRow {
        objectName: "task-tag-filter-bar"
        visible: filters.tagsLoad !== LoadState.Failed

        VaskChip {
            objectName: "task-tag-filter-all"
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            label: "All"
            selected: filters.allTags
            selectionHandler: () => filters.clearTags()
            Accessible.role: Accessible.RadioButton
            Accessible.name: "All tags"
        }
        Repeater {
            model: filters.tags
            VaskChip {
                required property var modelData
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                objectName: "task-tag-filter-" + modelData.id
                label: modelData.name
                accentColor: modelData.color
                selected: modelData.selected
                selectionHandler: () => filters.toggleTag(modelData.id)
                Accessible.role: Accessible.CheckBox
                Accessible.name: label
            }
        }
        VaskIconButton {
            objectName: "task-tag-filter-new"
            icon: "add"
            tooltip: "New tag"
            size: 36
            pressHandler: () => VaskSheet.show(bars, Qt.createComponent("qrc:/Tovrin/Tasks/qml/TaskTagEditorSheet.qml"),
                                               { projectId: bars.projectId })
            Accessible.role: Accessible.Button
            Accessible.name: tooltip
        }
    }
}

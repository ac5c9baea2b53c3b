import QtQuick
import Tovrin.Core
import Tovrin.Projects

// All, Active, Parked, Archived: one status at a time, or all.
Flickable {
    id: root

    required property ProjectsNotifier projects
    readonly property var choices: [
        { label: "All", value: "" },
        { label: "Active", value: "active" },
        { label: "Parked", value: "parked" },
        { label: "Archived", value: "archived" }
    ]

    implicitHeight: chips.implicitHeight
    contentWidth: chips.implicitWidth
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Row {
        id: chips
        spacing: 8
        Repeater {
            model: root.choices
            VaskChip {
                required property var modelData
                objectName: "project-status-filter-" + modelData.label.toLowerCase()
                label: modelData.label
                selected: root.projects.filter === modelData.value
                selectionHandler: () => root.projects.setFilter(modelData.value)
                Accessible.role: Accessible.RadioButton
                Accessible.name: label
                Accessible.checkable: true
                Accessible.checked: selected
            }
        }
    }
}

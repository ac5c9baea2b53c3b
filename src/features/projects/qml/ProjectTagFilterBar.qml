import QtQuick
import Tovrin.Core
import Tovrin.Projects

// "All tags" and one chip per offered tag, scrolling sideways; selecting tags shows projects that
// carry any of them.
ListView {
    id: root

    required property ProjectsNotifier projects

    objectName: "project-tag-filter-bar"
    implicitHeight: 44
    orientation: ListView.Horizontal
    spacing: 8
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    leftMargin: 20
    rightMargin: 20
    model: projects.tagChoices

    header: Item {
        width: allChip.width + 8
        height: root.height
        VaskChip {
            id: allChip
            objectName: "project-tag-filter-all"
            anchors.verticalCenter: parent.verticalCenter
            label: "All tags"
            selected: root.projects.tagFilterEmpty
            selectionHandler: () => root.projects.clearTagFilter()
            Accessible.role: Accessible.CheckBox
            Accessible.name: label
            Accessible.checkable: true
            Accessible.checked: selected
        }
    }
    delegate: Item {
        id: cell
        required property string name
        required property string label
        required property color color
        required property bool selected
        width: chip.width
        height: root.height
        VaskChip {
            id: chip
            objectName: "project-tag-filter-" + cell.name
            anchors.verticalCenter: parent.verticalCenter
            label: cell.label
            accentColor: cell.color
            selected: cell.selected
            selectionHandler: () => root.projects.toggleTagFilter(cell.name)
            Accessible.role: Accessible.CheckBox
            Accessible.name: cell.label
            Accessible.checkable: true
            Accessible.checked: cell.selected
        }
    }
}

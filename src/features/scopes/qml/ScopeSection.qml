import QtQuick
import Tovrin.Core
import Tovrin.Scopes

// The header of one scope: toggle, name, status, summary, and its edit and add-phase buttons.
// Not interactive in the reorder views: no toggle, and taps and buttons do nothing.
Item {
    id: section

    property string scopeId
    property string name
    property string status
    property int phaseCount: 0
    property int doneCount: 0
    property int taskCount: 0
    property bool expanded: false
    property bool interactive: true
    property var toggleHandler: null
    property var addPhaseHandler: null
    property var editHandler: null
    readonly property bool hasToggle: interactive && phaseCount > 0

    objectName: "scope-section-" + scopeId
    implicitHeight: Math.max(row.implicitHeight + 16, 56)

    VaskPressable {
        objectName: "scope-header-" + section.scopeId
        anchors.fill: parent
        radius: 14
        pressedScale: 1
        tapHandler: section.hasToggle ? () => section.toggleHandler() : null
        accessibleName: section.hasToggle ? section.name : ""
    }

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: 4

        Item {
            width: 44
            height: 44
            VaskIconButton {
                objectName: "scope-toggle-" + section.scopeId
                visible: section.hasToggle
                icon: section.expanded ? "expand_less" : "expand_more"
                tooltip: section.expanded ? "Hide phases" : "Show phases"
                pressHandler: () => section.toggleHandler()
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
            }
        }

        Column {
            width: parent.width - 44 - actions.width - 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Row {
                width: parent.width
                spacing: 8
                Text {
                    objectName: "scope-name-" + section.scopeId
                    width: Math.min(implicitWidth, parent.width - statusText.implicitWidth - 8)
                    text: section.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Theme.type.titleMedium
                    color: Theme.onSurface
                }
                Text {
                    id: statusText
                    anchors.baseline: parent.children[0].baseline
                    text: section.status === "finished" ? "Finished" : section.status === "active" ? "Active" : "Planned"
                    textFormat: Text.PlainText
                    font: Theme.type.labelMedium
                    color: Theme.onSurfaceVariant
                }
            }
            Text {
                objectName: "scope-summary-" + section.scopeId
                width: parent.width
                text: RoadmapFormat.scopeSummary(section.phaseCount, section.doneCount, section.taskCount)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.bodySmall
                color: Theme.onSurfaceVariant
            }
        }

        Row {
            id: actions
            anchors.verticalCenter: parent.verticalCenter
            VaskIconButton {
                objectName: "scope-edit-" + section.scopeId
                icon: "edit"
                tooltip: "Edit scope"
                pressHandler: () => { if (section.interactive) section.editHandler() }
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
            }
            VaskIconButton {
                objectName: "scope-add-phase-" + section.scopeId
                icon: "add"
                tooltip: "Add a phase"
                pressHandler: () => { if (section.interactive) section.addPhaseHandler() }
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
            }
        }
    }
}

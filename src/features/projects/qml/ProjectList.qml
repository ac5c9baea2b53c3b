import QtQuick
import Tovrin.Core
import Tovrin.Projects

// The working list: the status filter, the cap banner and the three status groups, always
// scrollable so that pulling down at the top refreshes.
Item {
    id: root

    required property ProjectsNotifier projects
    property SyncRefresh refresher: null
    property var openHandler: null
    property var actionsHandler: null

    objectName: "project-list"

    Loader {
        anchors.fill: parent
        sourceComponent: root.refresher !== null ? refreshable : plain
    }
    Component {
        id: refreshable
        PullToRefresh {
            refresher: root.refresher
            flickable: flick
            ProjectListFlickable { id: flick; anchors.fill: parent }
        }
    }
    Component {
        id: plain
        ProjectListFlickable {}
    }

    component ProjectListFlickable: Flickable {
        id: flick
        objectName: "project-list-scroll"
        contentWidth: width
        contentHeight: Math.max(height + 1, box.height + 32)
        boundsBehavior: Flickable.DragAndOvershootBounds

        VaskConstrainedContent {
            id: box
            width: flick.width
            contentWidth: VaskContentWidth.Grid
            child: Column {
                spacing: 12
                ProjectStatusFilterRow {
                    x: 20
                    width: parent.width - 40
                    projects: root.projects
                }
                WipCapBanner {
                    x: 20
                    width: parent.width - 40
                    visible: root.projects.isOverWipCap
                    activeCount: root.projects.activeCount
                    cap: root.projects.wipCap
                }
                Repeater {
                    model: [
                        { title: "Active", key: "active", model: root.projects.activeProjects },
                        { title: "Parked", key: "parked", model: root.projects.parkedProjects },
                        { title: "Archived", key: "archived", model: root.projects.archivedProjects }
                    ]
                    ProjectGroup {
                        required property var modelData
                        x: 20
                        width: parent.width - 40
                        title: modelData.title
                        groupKey: modelData.key
                        model: modelData.model
                        openHandler: root.openHandler
                        actionsHandler: root.actionsHandler
                    }
                }
            }
        }
    }
}

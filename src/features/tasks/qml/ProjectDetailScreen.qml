import QtQuick
import Tovrin.Core
import Tovrin.Tasks
import Tovrin.Scopes
import Tovrin.Teams

// The page of one project: its task tree on "Tasks" and its roadmap on "Scopes".
Rectangle {
    id: root

    property Router router: null
    property SyncRefresh refresher: null
    property string projectId
    // 0 "Tasks", 1 "Scopes"; never remembered between visits.
    property int selectedTab: 0
    readonly property TaskTreeNotifier tree: pageState.tree
    // Deleted here or by a sync, or the access ended, while the page is open: nothing is offered
    // on it any more.
    readonly property bool gone: pageState.gone && pageState.titleLoad !== LoadState.Failed

    signal openTaskDetails(string taskId)

    onOpenTaskDetails: taskId => VaskSheet.show(root, Qt.createComponent("qrc:/Tovrin/Tasks/qml/TaskDetailSheet.qml"),
                                                { projectId: root.projectId, taskId: taskId })

    objectName: "project-detail-screen"
    color: Theme.surface

    ProjectDetailScreenState {
        id: pageState
        projectId: root.projectId
        router: root.router
        page: root
    }

    VaskConstrainedContent {
        id: header
        width: parent.width
        contentWidth: VaskContentWidth.Working
        Column {
            spacing: 4
            VaskAppBar {
                width: parent.width
                title: pageState.title
                router: root.router
                backButtonObjectName: "page-back"
                actions: [
                    Loader {
                        active: root.refresher !== null
                        sourceComponent: RefreshButton { refresher: root.refresher }
                    },
                    VaskIconButton {
                        objectName: "project-show-done"
                        visible: root.selectedTab === 0 && root.tree !== null && !root.gone
                        icon: root.tree && root.tree.showDone ? "check_circle" : "check_circle_outline"
                        filled: root.tree !== null && root.tree.showDone
                        tooltip: root.tree && root.tree.showDone ? "Hide done" : "Show done"
                        pressHandler: () => root.tree.toggleShowDone()
                        Accessible.role: Accessible.Button
                        Accessible.name: tooltip
                    },
                    RoadmapReorderAction {
                        visible: root.selectedTab === 1 && root.tree !== null && root.tree.writable && !root.gone
                        projectId: root.projectId
                    },
                    VaskIconButton {
                        objectName: "project-settings-button"
                        visible: !root.gone
                        icon: "settings"
                        tooltip: "Project settings"
                        pressHandler: () => root.router.pushNamed("project-settings", { id: root.projectId })
                        Accessible.role: Accessible.Button
                        Accessible.name: tooltip
                    }
                ]
            }
            // The title stands for the project's name only once its row was read.
            VaskLoadState {
                objectName: "project-title-load"
                x: 20
                width: parent.width - 40
                compact: true
                load: pageState.titleLoad === LoadState.Failed ? LoadState.Failed : LoadState.Ready
                errorTitle: "This project could not be read"
                retryHandler: () => pageState.retryTitle()
            }
            VaskSegmented {
                objectName: "project-tabs"
                visible: !root.gone
                x: 20
                width: parent.width - 40
                labels: ["Tasks", "Scopes"]
                selectedIndex: root.selectedTab
                changeHandler: index => {
                    if (index === 0 && root.tree)
                        root.tree.composeUnder()
                    root.selectedTab = index
                }
                Accessible.role: Accessible.PageTabList
                Accessible.name: "Project tabs"
            }
            ReadOnlyProjectBanner {
                x: 20
                width: parent.width - 40
                projectId: root.projectId
            }
            PendingApprovalsSection {
                x: 20
                width: parent.width - 40
                router: root.router
                projectId: root.projectId
            }
        }
    }

    VaskConstrainedContent {
        anchors {
            top: header.bottom
            topMargin: 8
            left: parent.left
            right: parent.right
            bottom: parent.bottom
        }
        contentWidth: VaskContentWidth.Working
        fillHeight: true

        Item {
            EmptyState {
                objectName: "project-gone"
                // What the page says, as a text item would.
                readonly property string text: title
                anchors.fill: parent
                visible: root.gone
                icon: pageState.goneIcon
                title: pageState.goneTitle
                message: pageState.goneMessage
            }
            Loader {
                anchors.fill: parent
                active: root.selectedTab === 0 && root.tree !== null && !root.gone
                sourceComponent: TaskColumn {
                    tree: root.tree
                    screenState: pageState
                    refresher: root.refresher
                    onOpenTaskDetails: taskId => root.openTaskDetails(taskId)
                }
            }
            Loader {
                anchors.fill: parent
                active: root.selectedTab === 1 && !root.gone
                sourceComponent: ScopesView { projectId: root.projectId }
            }
        }
    }
}

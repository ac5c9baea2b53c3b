import QtQuick
import Tovrin.Core
import Tovrin.Projects
import Tovrin.Focus
import Tovrin.Account
import Tovrin.Teams

// The projects tab: every project as a card grouped Active, Parked, Archived, with the status
// and tag filters, the work-in-progress banner and reorder mode. All of it comes from the
// ProjectsNotifier, so filters and mode survive leaving the tab.
Item {
    id: root

    property Router router: null
    property SyncRefresh refresher: null
    readonly property ProjectsNotifier projects: ProjectsNotifier

    objectName: "projects-screen"

    function showSheet(component, properties) {
        VaskSheet.show(root, component, properties)
    }

    function openProject(id) {
        if (root.router)
            root.router.pushNamed("project-detail", { id: id })
    }
    function openActions(id) {
        const project = root.projects.project(id)
        if (project.id !== undefined)
            root.showSheet(actionsSheet, { project: project, projects: root.projects })
    }
    function openEditor(id) {
        root.showSheet(editorSheet, { projectId: id || "", projects: root.projects })
    }
    function openSearch() {
        root.showSheet(searchSheet, { router: root.router })
    }

    Component { id: actionsSheet; ProjectActionsSheet { editHandler: id => root.openEditor(id) } }
    Component { id: editorSheet; ProjectEditorSheet {} }
    Component { id: tagManagerSheet; ProjectTagManagerSheet {} }
    Component { id: searchSheet; SearchSheet {} }

    ScreenHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        contentWidth: VaskContentWidth.Grid
        title: "Projects"
        actions: [
            Loader {
                active: root.refresher !== null
                sourceComponent: RefreshButton { refresher: root.refresher; Accessible.name: "Refresh" }
            },
            VaskIconButton {
                objectName: "projects-reorder-button"
                icon: root.projects.isReordering ? "done_all" : "swap_vert"
                tooltip: root.projects.isReordering ? "Done ordering" : "Reorder projects"
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
                pressHandler: () => root.projects.isReordering ? root.projects.finishReordering()
                                                               : root.projects.startReordering()
            },
            VaskIconButton {
                objectName: "project-tag-manager-button"
                icon: "sell"
                tooltip: "Project tags"
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
                pressHandler: () => root.showSheet(tagManagerSheet, { projects: root.projects })
            },
            VaskIconButton {
                objectName: "projects-search-button"
                icon: "search"
                tooltip: "Search"
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
                pressHandler: root.openSearch
            },
            VaskIconButton {
                objectName: "projects-new-button"
                icon: "add"
                tooltip: "New project"
                filled: true
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
                pressHandler: () => root.openEditor("")
            }
        ]
    }

    // Invitations addressed to the account, above the filters; no space while none wait.
    VaskConstrainedContent {
        id: waitingInvites
        anchors.top: header.bottom
        anchors.topMargin: height > 0 ? 8 : 0
        anchors.left: parent.left
        anchors.right: parent.right
        height: implicitHeight
        contentWidth: VaskContentWidth.Grid
        child: WaitingInvitesSection {
            leftPadding: 20
            rightPadding: 20
        }
    }

    VaskConstrainedContent {
        id: filterBar
        anchors.top: waitingInvites.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 44
        contentWidth: VaskContentWidth.Grid
        child: ProjectTagFilterBar { projects: root.projects }
    }

    Loader {
        id: body
        anchors.top: filterBar.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: syncProgress.top
        sourceComponent: {
            // A list that could not be read is not "No projects yet".
            if (root.projects.listLoad !== LoadState.Ready)
                return failed
            if (!root.projects.hasProjects)
                return empty
            return root.projects.isReordering ? reorder : list
        }
    }

    // Takes no space unless a sync runs.
    VaskConstrainedContent {
        id: syncProgress
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: banner.visible ? 12 : 0
        height: banner.implicitHeight
        contentWidth: VaskContentWidth.Grid
        child: SyncProgressBanner {
            id: banner
            objectName: "dashboard-sync-banner"
        }
    }

    Component {
        id: failed
        VaskLoadState {
            objectName: "projects-error"
            load: root.projects.listLoad
            errorTitle: "Your projects could not be read"
            retryHandler: () => root.projects.retry()
        }
    }
    Component {
        id: empty
        EmptyState {
            objectName: "projects-empty"
            icon: "folder_open"
            title: "No projects yet"
            message: "Add the projects you are actually running. Tovrin caps how many can be active at once."
            actionLabel: "Add a project"
            actionHandler: () => root.openEditor("")
        }
    }
    Component {
        id: reorder
        ProjectReorderBody { projects: root.projects }
    }
    Component {
        id: list
        ProjectList {
            projects: root.projects
            refresher: root.refresher
            openHandler: root.openProject
            actionsHandler: root.openActions
        }
    }
}

import QtQuick
import Tovrin.Core

// One routed page: the screen that the route names, given the route's arguments, on the screen
// background (except onboarding). A screen's file is read when a page first shows it, so the
// program's start reads only the screens it shows.
Rectangle {
    id: page
    property Router router: null
    property SyncRefresh refresher: null
    property string screen
    property var arguments: ({})
    property bool background: true

    // Every screen a route can name: its file under qrc:/Tovrin/, whether it takes the sync
    // refresher, and which of its properties come from which of the route's arguments.
    readonly property var screens: ({
        "DashboardScreen": { file: "Dashboard/qml/DashboardScreen.qml", refresher: true },
        "ProjectsScreen": { file: "Projects/qml/ProjectsScreen.qml", refresher: true },
        "PlannerScreen": { file: "Planner/qml/PlannerScreen.qml", refresher: true },
        "FocusScreen": { file: "Focus/qml/FocusScreen.qml", arguments: { form: "form", projectId: "projectId" } },
        "ReposScreen": { file: "Repos/qml/ReposScreen.qml", refresher: true },
        "OnboardingScreen": { file: "Onboarding/qml/OnboardingScreen.qml" },
        "SettingsScreen": { file: "Settings/qml/SettingsScreen.qml", refresher: true },
        "ProjectDetailScreen": { file: "Tasks/qml/ProjectDetailScreen.qml", refresher: true, arguments: { projectId: "id" } },
        "ProjectSettingsScreen": { file: "Tasks/qml/ProjectSettingsScreen.qml", arguments: { projectId: "id" } },
        "WeeklyReviewScreen": { file: "Focus/qml/WeeklyReviewScreen.qml" },
        "AccountScreen": { file: "Account/qml/AccountScreen.qml" },
        "InviteScreen": { file: "Teams/qml/InviteScreen.qml", arguments: { token: "token" } },
        "ReleaseApprovalScreen": { file: "Teams/qml/ReleaseApprovalScreen.qml", arguments: { approvalId: "id" } },
        "ApprovalChainScreen": { file: "Teams/qml/ApprovalChainScreen.qml", arguments: { projectId: "id" } },
        "ProjectReleasesScreen": { file: "Teams/qml/ProjectReleasesScreen.qml", arguments: { projectId: "id" } },
        "ProjectVersionsScreen": { file: "Scopes/qml/ProjectVersionsScreen.qml", arguments: { projectId: "id" } },
        "ActivityScreen": { file: "Teams/qml/ActivityScreen.qml", arguments: { projectId: "id", projectName: "name" } },
        "ProjectMembersScreen": { file: "Teams/qml/ProjectMembersScreen.qml", arguments: { projectId: "id", projectName: "name" } },
        "CommitDetailScreen": { file: "Repos/qml/CommitDetailScreen.qml", arguments: { connectionId: "connection", sha: "sha" } }
    })
    property bool completed: false

    color: background ? Theme.surface : "transparent"

    function argument(name) {
        const value = page.arguments ? page.arguments[name] : undefined
        return value === undefined || value === null ? "" : String(value)
    }

    // The address of a screen's file; empty for a name no route uses.
    function sourceOf(screen) {
        const entry = page.screens[screen]
        return entry ? "qrc:/Tovrin/" + entry.file : ""
    }

    // Creates the named screen with the page's values, then keeps them bound, as a declared
    // screen's would be.
    function load() {
        const entry = page.screens[page.screen]
        if (!entry) {
            content.source = ""
            return
        }
        const names = entry.arguments || {}
        const given = { router: page.router }
        if (entry.refresher)
            given.refresher = page.refresher
        for (const key in names)
            given[key] = page.argument(names[key])
        content.setSource(page.sourceOf(page.screen), given)
        if (!content.item)
            return
        content.item.router = Qt.binding(() => page.router)
        if (entry.refresher)
            content.item.refresher = Qt.binding(() => page.refresher)
        for (const key in names) {
            const name = names[key]
            content.item[key] = Qt.binding(() => page.argument(name))
        }
    }

    onScreenChanged: if (completed) load()
    Component.onCompleted: {
        completed = true
        load()
    }

    Loader {
        id: content
        anchors.fill: parent
    }
}

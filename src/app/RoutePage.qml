import QtQuick
import Tovrin.Core
import Tovrin.Projects
import Tovrin.Tasks
import Tovrin.Scopes
import Tovrin.Focus
import Tovrin.Planner
import Tovrin.Account
import Tovrin.Onboarding
import Tovrin.Settings
import Tovrin.Dashboard
import Tovrin.Repos

// One routed page: the screen that the route names, given the route's arguments, on the screen
// background (except onboarding). Screens of later builds replace the stand-ins here.
Rectangle {
    id: page
    property Router router: null
    property SyncRefresh refresher: null
    property string screen
    property var arguments: ({})
    property bool background: true

    color: background ? Theme.surface : "transparent"

    function argument(name) {
        const value = page.arguments ? page.arguments[name] : undefined
        return value === undefined || value === null ? "" : String(value)
    }

    Loader {
        anchors.fill: parent
        sourceComponent: {
            switch (page.screen) {
            case "DashboardScreen": return dashboard
            case "ProjectsScreen": return projects
            case "PlannerScreen": return planner
            case "FocusScreen": return focus
            case "ReposScreen": return repos
            case "OnboardingScreen": return onboarding
            case "SettingsScreen": return settings
            case "ProjectDetailScreen": return projectDetail
            case "ProjectSettingsScreen": return projectSettings
            case "WeeklyReviewScreen": return weeklyReview
            case "AccountScreen": return account
            case "InviteScreen": return invite
            case "ReleaseApprovalScreen": return releaseApproval
            case "ApprovalChainScreen": return approvalChain
            case "ProjectReleasesScreen": return projectReleases
            case "ActivityScreen": return activity
            case "ProjectMembersScreen": return projectMembers
            case "CommitDetailScreen": return commitDetail
            }
            return null
        }
    }

    Component { id: dashboard; DashboardScreen { router: page.router; refresher: page.refresher } }
    Component { id: projects; ProjectsScreen { router: page.router; refresher: page.refresher } }
    Component { id: planner; PlannerScreen { router: page.router; refresher: page.refresher } }
    Component {
        id: focus
        FocusScreen { router: page.router; form: page.argument("form"); projectId: page.argument("projectId") }
    }
    Component { id: repos; ReposScreen { router: page.router; refresher: page.refresher } }
    Component { id: onboarding; OnboardingScreen { router: page.router } }
    Component { id: settings; SettingsScreen { router: page.router; refresher: page.refresher } }
    Component {
        id: projectDetail
        ProjectDetailScreen { router: page.router; refresher: page.refresher; projectId: page.argument("id") }
    }
    Component { id: projectSettings; ProjectSettingsScreen { router: page.router; projectId: page.argument("id") } }
    Component { id: weeklyReview; WeeklyReviewScreen { router: page.router } }
    Component { id: account; AccountScreen { router: page.router } }
    Component { id: invite; InviteScreen { router: page.router; token: page.argument("token") } }
    Component { id: releaseApproval; ReleaseApprovalScreen { router: page.router; approvalId: page.argument("id") } }
    Component { id: approvalChain; ApprovalChainScreen { router: page.router; projectId: page.argument("id") } }
    Component { id: projectReleases; ProjectReleasesScreen { router: page.router; projectId: page.argument("id") } }
    Component {
        id: activity
        ActivityScreen { router: page.router; projectId: page.argument("id"); projectName: page.argument("name") }
    }
    Component {
        id: projectMembers
        ProjectMembersScreen { router: page.router; projectId: page.argument("id"); projectName: page.argument("name") }
    }
    Component {
        id: commitDetail
        CommitDetailScreen { router: page.router; connectionId: page.argument("connection"); sha: page.argument("sha") }
    }
}

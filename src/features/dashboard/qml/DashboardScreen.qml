import QtQuick
import QtQuick.Templates as T
import Tovrin.Core
import Tovrin.Account
import Tovrin.Settings
import Tovrin.Dashboard

// Home: this week's plan and momentum, the active projects, plan against actual, what ships and
// the way into focus. It only reads; every card leads to the screen that owns its data.
Rectangle {
    id: root
    objectName: "dashboard-screen"

    property Router router: null
    property SyncRefresh refresher: null

    readonly property bool sideNavigation: FloatingNavChrome.hasSideNavigationOf(root)

    color: Theme.surface

    function openProject(id) {
        if (root.router && id.length > 0)
            root.router.pushNamed("project-detail", { id: id })
    }
    function openReleases(id, name) {
        if (root.router)
            root.router.pushNamed("project-releases", { id: id }, { name: name })
    }
    function go(location) {
        if (root.router)
            root.router.go(location)
    }

    DashboardState { id: dashboard }

    ScreenHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        contentWidth: VaskContentWidth.Grid
        title: "Dashboard"
        subtitle: "Your work, plan and momentum at a glance."
        actions: [
            Loader {
                active: root.refresher !== null
                sourceComponent: RefreshButton {
                    refresher: root.refresher
                    Accessible.name: "Refresh"
                }
            },
            VaskIconButton {
                objectName: "dashboard-share"
                icon: "ios_share"
                tooltip: "Share Tovrin"
                pressHandler: () => SettingsDialogs.showShareAppSheet(root)
            },
            VaskIconButton {
                objectName: "dashboard-settings"
                visible: !root.sideNavigation
                width: visible ? implicitWidth : 0
                icon: "settings"
                tooltip: "Settings"
                pressHandler: () => root.router && root.router.pushNamed("settings")
            }
        ]
    }

    Loader {
        id: page
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        sourceComponent: root.refresher !== null ? refreshable : plain
    }
    Component {
        id: refreshable
        PullToRefresh {
            refresher: root.refresher
            flickable: list
            // The page's size, not anchors: anchors would hold only once the list is complete,
            // after every card had been laid out once at no width.
            DashboardList { id: list; width: page.width; height: page.height }
        }
    }
    Component {
        id: plain
        DashboardList {}
    }

    // Floats over the bottom of the page; takes no space unless a sync runs.
    SyncProgressBanner {
        objectName: "dashboard-sync-banner"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 16
        z: 2
    }

    component DashboardList: Flickable {
        id: list
        objectName: "dashboard-list"
        contentHeight: body.height + 8 + 96
        boundsBehavior: Flickable.DragAndOvershootBounds
        flickableDirection: Flickable.VerticalFlick
        clip: true
        T.ScrollBar.vertical: VaskScrollBar {}

        VaskConstrainedContent {
            id: body
            y: 8
            width: list.width
            contentWidth: VaskContentWidth.Grid

            Item {
                implicitHeight: split.implicitHeight

                VaskSplitView {
                    id: split
                    x: 20
                    width: parent.width - 40
                    height: implicitHeight
                    gap: 20
                    primary: Column {
                        spacing: 12
                        WeeklyMomentumCard { width: parent.width; home: dashboard }
                        Item { width: 1; height: 4 }
                        SectionHeader {
                            objectName: "dashboard-active-header"
                            width: parent.width
                            title: dashboard.activeHeader
                        }
                        ActiveProjectsCard {
                            width: parent.width
                            home: dashboard
                            openAction: root.openProject
                            releasesAction: root.openReleases
                        }
                        DashboardCardSlot {
                            objectName: "dashboard-approvals-slot"
                            width: parent.width
                            source: dashboard.pendingApprovalsCard
                            router: root.router
                        }
                    }
                    secondary: Column {
                        spacing: 12
                        SectionHeader { width: parent.width; title: "Plan vs actual" }
                        PlanActualChart { width: parent.width; home: dashboard }
                        Item { width: 1; height: 4 }
                        SectionHeader { width: parent.width; title: "Ship" }
                        DashboardCardSlot {
                            objectName: "dashboard-repositories-slot"
                            width: parent.width
                            source: dashboard.repositoriesCard
                            router: root.router
                            bottomGap: 8 - parent.spacing
                        }
                        ReleaseSnapshotCard {
                            width: parent.width
                            home: dashboard
                            projectAction: root.openProject
                        }
                        Item { width: 1; height: 4 }
                        SectionHeader { width: parent.width; title: "Deep work" }
                        FocusShortcutCard {
                            width: parent.width
                            home: dashboard
                            openAction: () => root.go("/focus")
                        }
                    }
                }
            }
        }
    }
}

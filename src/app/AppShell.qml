import QtQuick
import Tovrin.Core
import Tovrin.App

// The frame around the five tabs: a side rail from 720 wide (wide from 1200), else a docked
// bottom bar; Ctrl/⌘+1…5 choose a tab, Ctrl/⌘+comma opens the settings.
Rectangle {
    id: shell

    required property Router router
    property SyncRefresh refresher: null
    // False while a page is pushed above the shell: its shortcuts rest then.
    property bool active: true

    // The five tab destinations, in tab order (the route table's branch order).
    readonly property var destinations: [
        { label: "Home", shortcutHint: "Ctrl/\u23181", icon: "home", selectedIcon: "home" },
        { label: "Projects", shortcutHint: "Ctrl/\u23182", icon: "folder_open", selectedIcon: "folder" },
        { label: "Planner", shortcutHint: "Ctrl/\u23183", icon: "calendar_today", selectedIcon: "calendar_today" },
        { label: "Focus", shortcutHint: "Ctrl/\u23184", icon: "radio_button_unchecked", selectedIcon: "adjust" },
        { label: "Repos", shortcutHint: "Ctrl/\u23185", icon: "code", selectedIcon: "code" }
    ]

    // compact below 720, medium below 1200, expanded from 1200.
    readonly property int sizeClass: !(width >= 720) ? 0 : width < 1200 ? 1 : 2
    readonly property bool hasSideNavigation: sizeClass !== 0
    // The last published height of the bottom bar; kept while the rail shows.
    property real bottomNavChromeHeight: 0
    // Set once the shell is complete (its anchors hold, the rail is made): a tab page made before
    // would be made at no size and laid out again.
    property bool laidOut: false

    function onTap(index) {
        // The current tab goes back to its first page; another tab shows where the user left it.
        shell.router.goBranch(index, index === shell.router.currentBranch)
    }
    function openSettings() { shell.router.pushNamed("settings") }
    function openAccount() { shell.router.pushNamed("account") }

    objectName: "app-shell"
    Component.onCompleted: laidOut = true
    color: Theme.surface

    Repeater {
        model: 5
        Item {
            required property int index
            Shortcut {
                sequences: ["Ctrl+" + (index + 1), "Meta+" + (index + 1)]
                enabled: shell.active
                autoRepeat: true
                onActivated: shell.onTap(index)
            }
        }
    }
    Shortcut {
        sequences: ["Ctrl+,", "Meta+,"]
        enabled: shell.active
        autoRepeat: true
        onActivated: shell.openSettings()
    }

    Loader {
        id: rail
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        active: shell.hasSideNavigation
        sourceComponent: NavigationRail {
            destinations: shell.destinations
            selectedIndex: shell.router.currentBranch
            extended: shell.sizeClass === 2
            onSelect: index => shell.onTap(index)
            onAccount: shell.openAccount()
            onSettings: shell.openSettings()
        }
    }

    FloatingNavChromeScope {
        id: scope
        anchors.left: shell.hasSideNavigation ? rail.right : parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: shell.hasSideNavigation ? parent.bottom : bar.top
        hasSideNavigation: shell.hasSideNavigation
        bottomNavHeight: shell.hasSideNavigation ? 0 : shell.bottomNavChromeHeight

        Repeater {
            model: 5
            Loader {
                id: branch
                required property int index
                readonly property var page: shell.router.branches[index]
                readonly property string location: page.location
                readonly property bool current: shell.router.currentBranch === index
                // A tab is built when first shown and kept while other tabs show.
                property bool visited: false

                objectName: "shell-branch-" + index
                anchors.fill: parent
                visible: current
                // Made once the shell is laid out (rail and all), at its final size.
                active: visited && shell.laidOut
                Component.onCompleted: visited = current
                onCurrentChanged: if (current) visited = true
                // A tab sent to another location (its first page, usually) gets a fresh page.
                onLocationChanged: if (visited) { visited = false; visited = true }
                sourceComponent: RoutePage {
                    router: shell.router
                    refresher: shell.refresher
                    screen: branch.page.screen
                    arguments: branch.page.arguments
                }
            }
        }
    }

    Loader {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: item ? item.height : 0
        active: !shell.hasSideNavigation
        sourceComponent: MeasuredBox {
            width: bar.width
            held: shell.bottomNavChromeHeight
            onPublish: height => shell.bottomNavChromeHeight = height

            DockedNavBar {
                width: parent.width
                destinations: shell.destinations
                currentIndex: shell.router.currentBranch
                onTap: index => shell.onTap(index)
            }
        }
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.App
import Tovrin.Account

// The application root: the routed page, the text shortcuts, the interaction boundary and the
// update offer. On the desktop the launch transition shows the page unchanged, so it
// adds nothing here. The toast host goes around all of this.
Rectangle {
    id: app
    property AppScope scope

    objectName: "tovrin-app"
    color: Theme.canvas

    TovrinAppState {
        id: state
        scope: app.scope
        view: app
    }

    // The user's choice: light, dark, or whatever the system says.
    Binding {
        target: Theme
        property: "dark"
        when: state.themeController !== null
        value: state.themeController !== null
               && (state.themeController.option === "dark"
                   || (state.themeController.option === "system" && SystemTheme.dark))
    }

    // What the toolkit draws itself (the built-in file chooser) follows the theme too.
    ThemedWindowPalette {
        window: app.Window.window
    }

    // Tab and the other keys bring what they focus into sight, in every list and page.
    KeyboardFocusFollower {}

    AppTextEditingShortcuts {
        anchors.fill: parent

        AppInteractionBoundary {
            anchors.fill: parent

            RouterView {
                anchors.fill: parent
                // Under the sign-in page nothing takes the keyboard: Tab stays on that page.
                enabled: !(auth.item && auth.item.visible)
                router: state.router
                refresher: state.syncRefresh
            }

            // The sign-in page covers the whole window while it is open. It is built when it
            // first opens and kept, hidden, afterwards. It reads its state holders from the
            // container, so nothing of it is read before the container is installed.
            Loader {
                id: auth
                property bool opened: false
                anchors.fill: parent
                active: state.router !== null && (auth.opened || AuthFlow.shown)
                source: "qrc:/Tovrin/Account/qml/AuthScreen.qml"
                onLoaded: {
                    // The page starts a flow when it sees an opening; this one came first.
                    if (AuthFlow.shown)
                        Qt.callLater(item.start)
                    // Kept once built; set after this change settles, not inside it.
                    Qt.callLater(() => auth.opened = true)
                }
            }
        }
    }

    // The update offer is built, its module read, when an update is first on offer; then kept.
    Loader {
        id: updates
        property bool kept: false
        anchors.fill: parent
        active: updates.kept || state.updateOffered
        source: "qrc:/Tovrin/Onboarding/qml/AppUpdateGate.qml"
        onLoaded: Qt.callLater(() => updates.kept = true)
    }
}

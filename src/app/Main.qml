import QtQuick
import Tovrin.Core
import Tovrin.App

// The start-up gate's view: the start-up screen until the initialiser finishes, then the
// application root, or the failure screen with "Try again".
Rectangle {
    id: root
    required property AppStartupGate gate

    color: Theme.canvas

    // The start-up screens follow the system's light or dark setting; the application root
    // follows the user's theme choice once it runs. Nothing is restored when this one lets go:
    // the root's choice may already be applied, and restoring would put the light theme over it.
    Binding {
        target: Theme
        property: "dark"
        value: SystemTheme.dark
        when: root.gate.status !== AppStartupGate.Running
        restoreMode: Binding.RestoreNone
    }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: {
            switch (root.gate.status) {
            case AppStartupGate.Failed: return failure
            case AppStartupGate.Running: return application
            default: return startup
            }
        }
    }

    Component {
        id: startup
        StartupScreen {}
    }
    Component {
        id: failure
        StartupFailure {
            errorText: root.gate.errorText
            onRetry: root.gate.retry()
        }
    }
    Component {
        id: application
        TovrinApp {
            scope: root.gate.scope
        }
    }

    ShareSheetHost {}
    ToastHost {}
}

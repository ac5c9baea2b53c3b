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
        active: root.gate.status !== AppStartupGate.Running
        sourceComponent: root.gate.status === AppStartupGate.Failed ? failure : startup
    }

    // The files of the application root and of Home are read on the loader thread while this
    // thread draws the start-up screen and runs the initialiser; the root's loader then finds
    // them read. Nothing is created from these.
    readonly property var prefetched: [
        Qt.createComponent(Qt.resolvedUrl("TovrinApp.qml"), Component.Asynchronous),
        Qt.createComponent("qrc:/Tovrin/Dashboard/qml/DashboardScreen.qml", Component.Asynchronous),
        Qt.createComponent("qrc:/Tovrin/Repos/qml/RepositorySnapshotCard.qml", Component.Asynchronous)
    ]

    // The application root by its file's address: its files, and those of the screens it shows,
    // are read once the initialiser has finished, not before the start-up screen's first frame.
    Loader {
        id: application
        anchors.fill: parent
        active: root.gate.status === AppStartupGate.Running
        // Once every binding on the gate's change has run: the start-up screens' theme binding
        // has then let go, and the root's theme choice is the only one applied.
        onActiveChanged: Qt.callLater(show)
        Component.onCompleted: show()
        function show() {
            if (active && !item)
                setSource(Qt.resolvedUrl("TovrinApp.qml"), { scope: root.gate.scope })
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

    // Our share sheet is built the first time something is shared, and kept.
    property QtObject shareSheet: null
    Connections {
        target: ShareSheetController
        function onRequestChanged() {
            if (!ShareSheetController.shown || root.shareSheet)
                return
            const component = Qt.createComponent("qrc:/Tovrin/Core/widgets/ShareSheetHost.qml")
            root.shareSheet = component.createObject(root)
        }
    }
    ToastHost {}
}

import QtQuick
import Tovrin.Core
import Tovrin.Onboarding

// The update offer over everything; never two at once. The application root builds it when an
// update is first on offer (the check runs after the root's first frame) and keeps it.
Item {
    id: gate
    objectName: "app-update-gate"
    property bool showing: false
    property AppUpdateDialog dialog: null

    readonly property bool ready: hostWindow !== null
    readonly property var hostWindow: Window.window
    onReadyChanged: showDialog()
    // The decision that had this gate built is offered now.
    Component.onCompleted: showDialog()

    Connections {
        target: gate.ready ? AppUpdateNotifier : null
        function onStateChanged() { gate.showDialog() }
    }

    function showDialog() {
        if (!gate.ready || gate.showing || !AppUpdateNotifier.hasDecision)
            return
        gate.showing = true
        const shown = dialogComponent.createObject(gate, {
            required: AppUpdateNotifier.required,
            version: AppUpdateNotifier.version,
            releaseNotes: AppUpdateNotifier.releaseNotes
        })
        if (!shown) {
            gate.showing = false
            return
        }
        gate.dialog = shown
        shown.open()
    }

    Component {
        id: dialogComponent
        AppUpdateDialog {
            // After the keyboard went back to where it was.
            onLayerClosed: {
                // However an optional update's dialog closed, the update waits for the next run.
                if (!required)
                    AppUpdateNotifier.dismissOptional()
                gate.showing = false
                gate.dialog = null
                destroy()
            }
        }
    }
}

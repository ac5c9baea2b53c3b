import QtQuick
import Tovrin.Core
import Tovrin.Onboarding

// Wraps the routed content. Once the first frame is drawn it asks whether an update is on
// offer and shows the update dialog over everything; never two at once.
Item {
    id: gate
    objectName: "app-update-gate"
    property Router router: null
    default property alias content: holder.data
    property bool showing: false
    // Whether the check has been asked for: once per gate.
    property bool checked: false
    property AppUpdateDialog dialog: null

    Item {
        id: holder
        anchors.fill: parent
    }

    // The state holders exist once the root has its router: nothing is read before that.
    readonly property bool ready: router !== null && hostWindow !== null
    readonly property var hostWindow: Window.window
    onReadyChanged: scheduleCheck()
    Component.onCompleted: scheduleCheck()
    function scheduleCheck() {
        if (gate.checked || !gate.ready)
            return
        gate.checked = true
        AppUpdateNotifier.checkAfterNextFrame(gate.hostWindow)
        // A decision held from before this root was built is offered now.
        gate.showDialog()
    }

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
            onClosed: {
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

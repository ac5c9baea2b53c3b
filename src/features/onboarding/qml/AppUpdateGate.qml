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
    property bool checked: false
    property AppUpdateDialog dialog: null

    Item {
        id: holder
        anchors.fill: parent
    }

    Connections {
        target: gate.Window.window
        enabled: !gate.checked
        function onFrameSwapped() {
            gate.checked = true
            AppUpdateNotifier.startCheck()
        }
    }
    Connections {
        target: AppUpdateNotifier
        function onStateChanged() { gate.showDialog() }
    }

    function showDialog() {
        if (!AppUpdateNotifier.hasDecision || gate.showing || !gate.Window.window)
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

import QtQuick
import Tovrin.Core
import Tovrin.Focus

// The clock of the running session with the one start or stop button.
VaskCard {
    id: root
    objectName: "focus-timer-card"
    contentPadding: 24

    Column {
        spacing: 12

        VaskIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "timer"
            outlined: !FocusNotifier.running
            size: 40
            color: Theme.primary
        }
        // Each character in a cell of its own width: tabular figures, so the clock does not jitter.
        Row {
            objectName: "focus-clock"
            readonly property string text: FocusNotifier.clockText
            anchors.horizontalCenter: parent.horizontalCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: "Elapsed " + text

            Repeater {
                model: parent.text.split("")
                Text {
                    required property string modelData
                    width: modelData === ":" ? 18 : 31
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    textFormat: Text.PlainText
                    font.family: Theme.displayFont
                    font.pixelSize: 48
                    font.weight: Font.Bold
                    color: Theme.onSurface
                }
            }
        }
        Text {
            objectName: "focus-running-label"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: FocusNotifier.runningLabel
            textFormat: Text.PlainText
            font: Theme.type.bodyMedium
            color: Theme.onSurfaceVariant
            elide: Text.ElideRight
        }
        VaskButton {
            objectName: "focus-start-stop"
            width: parent.width
            label: FocusNotifier.running ? "Stop session" : "Start focus"
            icon: FocusNotifier.running ? "stop" : "play_arrow"
            pressHandler: FocusNotifier.busy ? null
                        : FocusNotifier.running ? () => FocusNotifier.stop() : () => FocusNotifier.start()
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Tovrin.Core

// A time of day picked on two wheels, hours 0–23 and minutes in steps of `minuteStep`.
// It reports every change to `changeHandler(hour, minute)` as it happens, whether a flick, a
// turn of the mouse wheel or the arrow keys made it. A wheel that is pressed or turned takes the
// keyboard, so the arrow keys then move it and nothing behind it.
Row {
    id: root

    property int hour: 9
    property int minute: 0
    property int minuteStep: 5
    property var changeHandler: null
    // Where the keyboard starts on the picker.
    readonly property Item firstWheel: hours

    spacing: 8

    // Set once both wheels show the time given: filling a wheel's model moves it through other
    // indexes first, and those are no one's choice.
    property bool ready: false
    Component.onCompleted: ready = true
    // A turned wheel sets its own index, which ends its binding to the time: the time given later
    // still shows.
    onHourChanged: if (hours.currentIndex !== hour) hours.currentIndex = hour
    onMinuteChanged: {
        const index = Math.floor(minute / minuteStep)
        if (minutes.currentIndex !== index)
            minutes.currentIndex = index
    }

    function report() {
        if (!ready)
            return
        const h = hours.currentIndex
        const m = minutes.currentIndex * minuteStep
        if ((h !== hour || m !== minute) && typeof changeHandler === "function")
            changeHandler(h, m)
    }

    component Wheel: Tumbler {
        id: wheel
        property var labelOf: i => String(i).padStart(2, "0")
        width: 64
        height: 160
        visibleItemCount: 5
        focusPolicy: Qt.StrongFocus
        onCurrentIndexChanged: root.report()

        // One step a notch; a touchpad's small deltas add up to a notch first.
        property real wheelDelta: 0
        function step(by) {
            const n = count
            if (n <= 0)
                return
            currentIndex = wrap ? (currentIndex + by + n) % n : Math.max(0, Math.min(n - 1, currentIndex + by))
        }
        WheelHandler {
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: event => {
                wheel.forceActiveFocus(Qt.MouseFocusReason)
                wheel.wheelDelta += event.angleDelta.y
                while (Math.abs(wheel.wheelDelta) >= 120) {
                    const up = wheel.wheelDelta > 0
                    wheel.wheelDelta += up ? -120 : 120
                    wheel.step(up ? -1 : 1)
                }
            }
        }
        delegate: Component {
            Text {
                required property int index
                text: wheel.labelOf(index)
                font.family: Theme.type.titleMedium.family
                font.pixelSize: 20
                font.weight: index === wheel.currentIndex ? 600 : 400
                color: index === wheel.currentIndex ? Theme.onSurface : Theme.onSurfaceVariant
                opacity: 1.0 - Math.abs(Tumbler.displacement) / (wheel.visibleItemCount / 2)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        background: Rectangle {
            y: (wheel.height - 40) / 2
            width: wheel.width
            height: 40
            radius: 12
            color: Theme.surfaceContainerHigh
        }
        // The kit's focus ring around the whole wheel while it has the keyboard.
        Rectangle {
            objectName: "time-picker-focus-ring"
            anchors.fill: parent
            z: 1
            radius: 16
            color: "transparent"
            border.width: 2
            border.color: wheel.activeFocus ? Theme.primary : "transparent"

            // On top of the wheel's view, which takes the press for its flick: this only looks.
            PointHandler {
                onActiveChanged: if (active) wheel.forceActiveFocus(Qt.MouseFocusReason)
            }
        }
    }

    Wheel {
        id: hours
        objectName: "time-picker-hours"
        Accessible.name: "Hour"
        model: 24
        currentIndex: root.hour
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: ":"
        font.pixelSize: 20
        color: Theme.onSurface
    }
    Wheel {
        id: minutes
        objectName: "time-picker-minutes"
        Accessible.name: "Minute"
        model: Math.ceil(60 / root.minuteStep)
        currentIndex: Math.floor(root.minute / root.minuteStep)
        labelOf: i => String(i * root.minuteStep).padStart(2, "0")
    }
}

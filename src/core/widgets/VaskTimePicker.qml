import QtQuick
import QtQuick.Controls.Basic
import Tovrin.Core

// A time of day picked on two wheels, hours 0–23 and minutes in steps of `minuteStep`.
// It reports every settled change to `changeHandler(hour, minute)`.
Row {
    id: root

    property int hour: 9
    property int minute: 0
    property int minuteStep: 5
    property var changeHandler: null

    spacing: 8

    function report() {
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
    }

    Wheel {
        id: hours
        objectName: "time-picker-hours"
        model: 24
        currentIndex: root.hour
        onMovingChanged: if (!moving) root.report()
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
        model: Math.ceil(60 / root.minuteStep)
        currentIndex: Math.floor(root.minute / root.minuteStep)
        labelOf: i => String(i * root.minuteStep).padStart(2, "0")
        onMovingChanged: if (!moving) root.report()
    }
}

import QtQuick
import QtQuick.Shapes

// A circular spinner without a track: a rotating three-quarter arc with round caps.
Item {
    id: root

    property color color: "black"
    property real strokeWidth: 2.2
    property bool running: visible
    // Milliseconds per turn.
    property int duration: 900

    implicitWidth: 18
    implicitHeight: 18

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: root.duration
            loops: Animation.Infinite
            running: root.running
        }
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: (root.width - root.strokeWidth) / 2
                radiusY: (root.height - root.strokeWidth) / 2
                startAngle: -90
                sweepAngle: 270
            }
        }
    }
}

import QtQuick
import QtQuick.Shapes

// An indeterminate circular progress indicator: a rotating arc.
Item {
    id: spinner
    property color color: "black"
    property real strokeWidth: 3

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1100
            loops: Animation.Infinite
            running: spinner.visible
        }
        ShapePath {
            strokeColor: spinner.color
            strokeWidth: spinner.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: spinner.width / 2
                centerY: spinner.height / 2
                radiusX: (spinner.width - spinner.strokeWidth) / 2
                radiusY: (spinner.height - spinner.strokeWidth) / 2
                startAngle: -90
                sweepAngle: 270
            }
        }
    }
}

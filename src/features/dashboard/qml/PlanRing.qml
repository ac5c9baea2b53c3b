import QtQuick
import QtQuick.Shapes
import Tovrin.Core

// The week's progress against its plan as a ring, the percentage in its centre.
Item {
    id: ring
    objectName: "dashboard-plan-ring"

    property real progress: 0
    property string percentText
    property string caption
    property string accessibleName

    readonly property real stroke: 10

    implicitWidth: 116
    implicitHeight: 116
    Accessible.role: Accessible.ProgressBar
    Accessible.name: accessibleName

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: Theme.surfaceContainerHighest
            strokeWidth: ring.stroke
            fillColor: "transparent"
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: (ring.width - ring.stroke) / 2
                radiusY: (ring.height - ring.stroke) / 2
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: ring.progress > 0 ? Theme.primary : "transparent"
            strokeWidth: ring.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: (ring.width - ring.stroke) / 2
                radiusY: (ring.height - ring.stroke) / 2
                startAngle: -90
                sweepAngle: 360 * Math.max(0, Math.min(1, ring.progress))
            }
        }
    }
    Column {
        anchors.centerIn: parent
        width: ring.width - 2 * ring.stroke - 8
        Text {
            objectName: "dashboard-plan-percent"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: ring.percentText
            textFormat: Text.PlainText
            font: Theme.type.titleLarge
            color: Theme.onSurface
        }
        Text {
            objectName: "dashboard-plan-caption"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: ring.caption
            textFormat: Text.PlainText
            font: Theme.type.labelSmall
            color: Theme.tovrin.muted
            elide: Text.ElideRight
        }
    }
}

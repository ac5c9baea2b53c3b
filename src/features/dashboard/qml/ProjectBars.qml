import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// One project of the chart: its name and minutes, the planned bar above the actual one.
Column {
    id: block

    required property string projectId
    required property string name
    required property string minutesLine
    required property real plannedFraction
    required property real trackedFraction
    required property string accessibleName

    objectName: "dashboard-chart-row-" + projectId
    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleName

    RowLayout {
        width: parent.width
        spacing: 8
        Text {
            Layout.fillWidth: true
            text: block.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Theme.type.titleSmall
            color: Theme.onSurface
        }
        Text {
            objectName: "dashboard-chart-minutes-" + block.projectId
            text: block.minutesLine
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.tovrin.muted
        }
    }
    Bar { objectName: "dashboard-chart-planned-" + block.projectId; fraction: block.plannedFraction; fill: Theme.primary }
    Bar { objectName: "dashboard-chart-actual-" + block.projectId; fraction: block.trackedFraction; fill: Theme.tovrin.success }

    component Bar: Rectangle {
        id: track
        property real fraction
        property color fill
        readonly property real fillWidth: bar.width
        width: block.width
        height: 8
        radius: 4
        color: Theme.surfaceContainerHighest
        Rectangle {
            id: bar
            width: track.width * Math.max(0, Math.min(1, track.fraction))
            height: parent.height
            radius: 4
            color: track.fill
            Behavior on width { NumberAnimation { duration: 320; easing.type: Easing.OutCubic } }
        }
    }
}

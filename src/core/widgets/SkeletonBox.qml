import QtQuick
import Tovrin.Core

// A loading placeholder: the base colour with a highlight band sweeping left to right every
// 1500 ms without end (base up to 35 %, highlight at 50 %, base again from 65 %).
Rectangle {
    id: root

    property real cornerRadius: 12
    property color baseColor: Theme.tovrin.skeletonBase
    property color highlightColor: Theme.tovrin.skeletonHighlight
    // 0 … 1 across one sweep.
    property real phase: 0

    implicitHeight: 16
    radius: cornerRadius
    color: baseColor
    clip: true

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 1500
        loops: Animation.Infinite
        running: root.visible
    }

    Rectangle {
        objectName: "skeleton-band"
        width: root.width
        height: root.height
        // The band travels from fully left of the box to fully right of it.
        x: -root.width + root.phase * 2 * root.width
        radius: root.cornerRadius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: root.baseColor }
            GradientStop { position: 0.35; color: root.baseColor }
            GradientStop { position: 0.5; color: root.highlightColor }
            GradientStop { position: 0.65; color: root.baseColor }
            GradientStop { position: 1.0; color: root.baseColor }
        }
    }
}

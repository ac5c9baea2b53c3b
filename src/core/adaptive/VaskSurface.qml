import QtQuick
import Tovrin.Core

// A box with a fill, a 1-px border and rounded corners, padding its child. The level picks the
// fill and border unless `color` or `borderColor` is given.
Item {
    id: root

    default property Item child
    property real padding: 0
    property real radius: 0
    property int level: VaskSurfaceLevel.Raised
    property var color
    property var borderColor

    readonly property color fill: color !== undefined ? color
        : level === VaskSurfaceLevel.Raised ? Theme.surfaceContainerLow
        : level === VaskSurfaceLevel.Floating ? Theme.surfaceContainer
        : "transparent"
    readonly property color border: borderColor !== undefined ? borderColor
        : level === VaskSurfaceLevel.Flat ? "transparent" : Theme.outlineVariant

    // The content is clipped to the rounded corners. Where the padding keeps it inside the arcs
    // (at least 0.3 of the radius) the plain clip is the same; otherwise the surface is masked in
    // a layer, which takes a hardware scene graph (the software one keeps the plain clip).
    readonly property bool roundClip: radius > 0 && padding < radius * 0.3
    clip: true
    layer.enabled: roundClip && GraphicsInfo.api !== GraphicsInfo.Software
    layer.effect: ShaderEffect {
        readonly property size itemSize: Qt.size(width, height)
        readonly property real radius: root.radius
        fragmentShader: "qrc:/shaders/round_clip.frag.qsb"
    }

    implicitWidth: (child ? child.implicitWidth : 0) + 2 * padding
    implicitHeight: (child ? child.height : 0) + 2 * padding

    Rectangle {
        objectName: "vask-surface-box"
        anchors.fill: parent
        color: root.fill
        radius: root.radius
        border.width: 1
        border.color: root.border
    }

    // Also run once complete: the child's own bindings are set up after it is assigned.
    onChildChanged: wireChild()
    function wireChild() {
        if (!child)
            return
        child.parent = root
        child.x = Qt.binding(() => root.padding)
        child.y = Qt.binding(() => root.padding)
        child.width = Qt.binding(() => Math.max(0, root.width - 2 * root.padding))
    }
    Component.onCompleted: wireChild()
}

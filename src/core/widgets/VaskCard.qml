import QtQuick
import Tovrin.Core

// A surface box that becomes pressable when a tap or long-press handler is set.
VaskPressable {
    id: root

    default property Item cardContent
    property real contentPadding: 18
    property var cardRadius
    property var color
    property var borderColor
    property int level: VaskSurfaceLevel.Raised

    radius: cardRadius !== undefined ? cardRadius : 24
    haptics: true

    child: VaskSurface {
        padding: root.contentPadding
        radius: root.radius
        level: root.level
        color: root.color
        borderColor: root.borderColor
        child: root.cardContent
    }
}

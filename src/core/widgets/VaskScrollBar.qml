import QtQuick
import QtQuick.Templates as T
import Tovrin.Core

// The kit's scroll bar: a slim rounded thumb in onSurface that shows while the view moves or
// the pointer is on it, and widens under the pointer. Attach it with
// `ScrollBar.vertical: VaskScrollBar {}` (or horizontal).
T.ScrollBar {
    id: bar

    readonly property bool lively: bar.active || bar.hovered || bar.pressed

    objectName: "vask-scroll-bar"
    hoverEnabled: true
    padding: 2
    minimumSize: 0.08
    implicitWidth: orientation === Qt.Vertical ? (bar.hovered || bar.pressed ? 12 : 8) : 0
    implicitHeight: orientation === Qt.Horizontal ? (bar.hovered || bar.pressed ? 12 : 8) : 0
    visible: bar.policy === T.ScrollBar.AlwaysOn || bar.size < 1.0

    contentItem: Rectangle {
        radius: Math.min(width, height) / 2
        color: Qt.alpha(Theme.onSurface, bar.pressed ? Theme.components.scrollBarPressedOpacity
                                                     : Theme.components.scrollBarOpacity)
        opacity: bar.lively ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
}

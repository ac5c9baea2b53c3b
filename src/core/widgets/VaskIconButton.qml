import QtQuick
import Tovrin.Core

// A round icon button with a tooltip. Without a press handler it is drawn at 0.4 and inert.
VaskPressable {
    id: root

    property string icon
    property var pressHandler: null
    property string tooltip
    property bool filled: false
    property var foregroundColor
    property real size: 44

    readonly property color iconColor: foregroundColor !== undefined ? foregroundColor
        : filled ? Theme.onSurface : Theme.onSurfaceVariant

    tapHandler: pressHandler
    accessibleName: tooltip
    radius: 999
    haptics: true

    Rectangle {
        implicitWidth: root.size
        implicitHeight: root.size
        radius: root.size / 2
        color: root.filled ? Theme.surfaceContainerLow : "transparent"
        border.width: root.filled ? 1 : 0
        border.color: Theme.outlineVariant
        opacity: typeof root.pressHandler === "function" ? 1 : 0.4

        // The tooltip also shows while the button has no handler (a refresh button during a
        // sync still says what it does); only the press target's own hover needs a handler.
        HoverHandler {
            id: tipHover
        }

        VaskIcon {
            anchors.centerIn: parent
            name: root.icon
            size: root.size * 0.45
            color: root.iconColor
        }
    }

    // The tooltip is made on the first hover, once the button is in a window: rows are made and
    // recycled by the hundred, and a popup made while its row has no window yet warns that it
    // "cannot find any window".
    property VaskToolTip tip: null
    readonly property bool tipWanted: root.Window.window !== null && tipHover.hovered && root.tooltip.length > 0
    onTipWantedChanged: {
        if (tipWanted && !tip)
            tip = root.tipComponent.createObject(root)
    }
    // Held in a property: the default property takes the button's one content item.
    readonly property Component tipComponent: Component {
        VaskToolTip {
            objectName: "vask-icon-button-tooltip"
            parent: root
            wanted: root.tipWanted
            text: root.tooltip
        }
    }
}

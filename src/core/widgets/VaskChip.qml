import QtQuick
import Tovrin.Core

// A selectable chip. It never keeps the selection: a tap reports the opposite of `selected`
// to `selectionHandler`, and the chip shows the new state once the screen passes it back.
// A given colour is the accent and shows as a dot before the label; else the accent is primary.
Rectangle {
    id: root

    property string label
    property bool selected: false
    property var selectionHandler: null
    property var accentColor

    readonly property bool hasColor: accentColor !== undefined && accentColor !== null
    readonly property color accent: hasColor ? accentColor : Theme.primary

    // The accent laid over surfaceContainerLow at `alpha`, flattened to one opaque colour.
    function over(a, base, alpha) {
        return Qt.rgba(a.r * alpha + base.r * (1 - alpha), a.g * alpha + base.g * (1 - alpha),
                       a.b * alpha + base.b * (1 - alpha), 1)
    }
    function towards(from, to, t) {
        return Qt.rgba(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                       from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t)
    }

    implicitWidth: row.implicitWidth + 2 * Theme.components.chipHorizontalPadding
    implicitHeight: row.implicitHeight + 2 * Theme.components.chipVerticalPadding
    radius: 12
    color: selected ? over(accent, Theme.surfaceContainerLow, Theme.dark ? 0.20 : 0.12) : Theme.surfaceContainerLow
    border.width: 1
    border.color: selected ? Qt.alpha(accent, 0.62 * accent.a) : Theme.outlineVariant
    Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
    Behavior on border.color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8

        Rectangle {
            objectName: "vask-chip-color-indicator"
            visible: root.hasColor
            anchors.verticalCenter: parent.verticalCenter
            width: 7
            height: 7
            radius: 3.5
            color: root.accent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            font.family: Theme.type.labelMedium.family
            font.pixelSize: Theme.type.labelMedium.pixelSize
            font.weight: root.selected ? 600 : 500
            color: root.selected ? root.towards(root.accent, Theme.onSurface, 0.22) : Theme.onSurfaceVariant
            Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
        }
    }

    function toggle() {
        if (typeof root.selectionHandler === "function")
            root.selectionHandler(!root.selected)
    }

    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: toggle()
    Accessible.onToggleAction: toggle()

    TapHandler {
        onTapped: root.toggle()
    }
}

import QtQuick
import Tovrin.Core

// An on/off switch, tapped or dragged. It never keeps the value: a different value goes to
// `changeHandler`, and the switch shows it once passed back.
Item {
    id: root

    property bool value: false
    property var changeHandler: null
    // What assistive technologies call the setting.
    property string accessibleName
    // The kit's switches take no keyboard focus; one that is the only way to a choice does (Tab
    // reaches it, Space turns it).
    property bool keyboardFocus: false
    // 0 (off) … 1 (on) while a drag is under way, else null.
    property var dragPosition: null

    signal hapticRequested(string kind)

    readonly property real t: dragPosition !== null ? dragPosition : (value ? 1 : 0)
    property real shownT: t
    Behavior on shownT {
        enabled: root.dragPosition === null
        NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
    }

    function mix(a, b, k) {
        return Qt.rgba(a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k)
    }
    function commit(newValue) {
        if (newValue === value)
            return
        hapticRequested("selectionClick")
        if (typeof changeHandler === "function")
            changeHandler(newValue)
    }

    implicitWidth: 51
    implicitHeight: 31

    activeFocusOnTab: keyboardFocus
    Keys.onSpacePressed: event => {
        if (!keyboardFocus)
            return
        event.accepted = true
        commit(!value)
    }

    Accessible.role: Accessible.CheckBox
    Accessible.focusable: keyboardFocus
    Accessible.focused: activeFocus
    Accessible.checkable: true
    Accessible.checked: value
    Accessible.name: accessibleName
    Accessible.onPressAction: commit(!value)
    Accessible.onToggleAction: commit(!value)

    Rectangle {
        objectName: "vask-switch-track"
        anchors.fill: parent
        radius: 15.5
        color: root.mix(Theme.surfaceContainerHighest, Theme.primary, root.shownT)
        border.width: 1
        border.color: root.mix(Theme.outlineVariant, Theme.primary, root.shownT)

        Rectangle {
            objectName: "vask-switch-thumb"
            x: 2 + root.shownT * 20
            anchors.verticalCenter: parent.verticalCenter
            width: 27
            height: 27
            radius: 13.5
            color: "white"
        }
    }
    Rectangle {
        objectName: "vask-switch-focus-ring"
        anchors.fill: parent
        anchors.margins: -3
        radius: 18.5
        color: "transparent"
        border.width: 2
        border.color: Theme.primary
        visible: root.keyboardFocus && root.activeFocus
    }

    TapHandler {
        onTapped: root.commit(!root.value)
    }
    DragHandler {
        target: null
        yAxis.enabled: false
        property real startX: 0
        property real startT: 0
        onActiveChanged: {
            if (active) {
                startX = centroid.scenePressPosition.x
                startT = root.value ? 1 : 0
                root.dragPosition = startT
            }
        }
        // Qt turns `active` off before it reports a cancel, so the value is committed only when
        // the grab ends by a release; a stolen grab drops the drag.
        onGrabChanged: (transition, point) => {
            if (transition === PointerDevice.UngrabExclusive && root.dragPosition !== null) {
                const on = root.dragPosition >= 0.5
                root.dragPosition = null
                root.commit(on)
            } else if (transition === PointerDevice.CancelGrabExclusive) {
                root.dragPosition = null
            }
        }
        onCentroidChanged: {
            if (active)
                root.dragPosition = Math.max(0, Math.min(1, startT + (centroid.scenePosition.x - startX) / 20))
        }
        onCanceled: root.dragPosition = null
    }
}

import QtQuick
import QtQuick.Templates as T
import Tovrin.Core

// The one press target under every tappable surface. It is enabled only while a tap or a
// long-press handler (a function) is set: without one it takes no focus, shows no hover tint,
// does not shrink and leaves the cursor alone. Enter and Space tap; a right click, the Menu key
// and Shift+F10 are a long press. Haptic requests are reported through `hapticRequested` (desktops have no haptics).
T.Control {
    id: root

    default property Item child
    property var tapHandler: null
    property var longPressHandler: null
    property real pressedScale: 0.97
    property bool haptics: true
    property real radius: 0
    // What assistive technologies call it (icon-only controls pass their tooltip), and whether
    // it is the selected one of a set (navigation entries, days).
    property string accessibleName
    property bool accessibleSelectable: false
    property bool accessibleSelected: false
    // Set by a surface filled with the primary colour: a primary ring would vanish on it, so
    // its ring turns light and stands just inside the edge.
    property bool primaryFill: false
    // Set by a target whose own edge shows a choice (a ringed swatch): its focus ring stands
    // just outside that edge, so focus and choice never share one line.
    property bool ringOutside: false
    readonly property real focusRingInset: primaryFill ? 3 : ringOutside ? -3 : 0

    readonly property string spokenName: accessibleName.length > 0 ? accessibleName : (Accessible.name || "")
    readonly property bool hasTap: typeof tapHandler === "function"
    readonly property bool hasLongPress: typeof longPressHandler === "function"
    readonly property bool interactive: hasTap || hasLongPress
    readonly property bool pressed: interactive && (tap.pressed || rightTap.pressed)
    readonly property bool hoveredNow: interactive && hover.hovered
    readonly property bool focused: visualFocus

    signal hapticRequested(string kind)

    padding: 0
    // Set by hand, not bound: Qt keeps the item that has the keyboard in the Tab chain, so one
    // that loses its handlers hands the keyboard on before it leaves the chain. With no control
    // to hand it to yet, it leaves the chain once the keyboard has gone elsewhere.
    focusPolicy: Qt.NoFocus
    onInteractiveChanged: followInteractive()
    onActiveFocusChanged: {
        if (!activeFocus && !interactive)
            focusPolicy = Qt.NoFocus
    }
    // One that handed the keyboard on as it lost its action ("Stop session" while it stops) takes
    // it back with its action, unless the keyboard has moved on since.
    function followInteractive() {
        if (!interactive && activeFocus && !Keyboard.moveOn(root))
            return
        focusPolicy = interactive ? Qt.TabFocus : Qt.NoFocus
        if (interactive)
            Keyboard.takeBack(root)
    }
    hoverEnabled: false
    implicitWidth: child ? child.implicitWidth : 0
    implicitHeight: child ? child.implicitHeight : 0

    function activateTap() {
        if (!hasTap)
            return
        if (haptics)
            hapticRequested("selectionClick")
        tapHandler()
    }
    function activateLongPress() {
        if (!hasLongPress)
            return
        if (haptics)
            hapticRequested("mediumImpact")
        longPressHandler()
    }

    contentItem: Item {
        id: wrapper
        Accessible.role: Accessible.Button
        // A user that names the control the usual way (Accessible.name on it) names this button.
        Accessible.name: root.spokenName
        Accessible.focusable: root.interactive
        Accessible.focused: root.activeFocus
        Accessible.selectable: root.accessibleSelectable
        Accessible.selected: root.accessibleSelected || root.Accessible.selected
        // A plain card (no handler, no name) is no button; its content speaks for itself.
        Accessible.ignored: !root.interactive && root.spokenName.length === 0
        Accessible.onPressAction: root.activateTap()
        scale: root.pressed ? root.pressedScale : 1
        Behavior on scale {
            NumberAnimation { duration: 90; easing.type: Easing.OutCubic }
        }

        Rectangle {
            objectName: "vask-pressable-interaction-overlay"
            anchors.fill: parent
            anchors.margins: root.focusRingInset
            z: 1
            radius: Math.max(0, root.radius - root.focusRingInset)
            color: root.hoveredNow ? Qt.alpha(Theme.primary, 0.05) : "transparent"
            border.width: 2
            border.color: root.focused ? (root.primaryFill ? Theme.onPrimary : Theme.primary) : "transparent"
            Behavior on color { ColorAnimation { duration: 180 } }
            Behavior on border.color { ColorAnimation { duration: 180 } }
        }
    }

    // Also run once complete: the child's own bindings are set up after it is assigned.
    onChildChanged: wireChild()
    function wireChild() {
        if (!child)
            return
        child.parent = wrapper
        child.anchors.fill = wrapper
    }

    TapHandler {
        id: tap
        enabled: root.interactive
        acceptedButtons: Qt.LeftButton
        // Without a long-press handler a long hold still ends in a tap.
        longPressThreshold: root.hasLongPress ? 0.5 : 3600
        onTapped: root.activateTap()
        onLongPressed: root.activateLongPress()
    }
    TapHandler {
        id: rightTap
        enabled: root.hasLongPress
        acceptedButtons: Qt.RightButton
        onTapped: root.activateLongPress()
    }
    HoverHandler {
        id: hover
        enabled: root.interactive
        cursorShape: Qt.PointingHandCursor
    }

    // Qt 6.4 takes a control's accessible role from its C++ type, never from QML, so the
    // button speaks through the content wrapper instead.
    Accessible.ignored: true

    Keys.onPressed: event => {
        if (!interactive)
            return
        const modifiers = event.modifiers & ~Qt.KeypadModifier
        // The keyboard's right click, as a desktop's context menus take it: the Menu key, Shift+F10.
        if (hasLongPress && ((event.key === Qt.Key_Menu && modifiers === Qt.NoModifier)
                             || (event.key === Qt.Key_F10 && modifiers === Qt.ShiftModifier))) {
            event.accepted = true
            activateLongPress()
            return
        }
        if (modifiers !== Qt.NoModifier)
            return
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            activateTap()
        }
    }
    Component.onCompleted: {
        wireChild()
        followInteractive()
    }
}

import QtQuick
import Tovrin.Core

// The call to action of an empty list: one flat primary fill, a press highlight clipped to the
// corners, no shrink and no hover overlay. Without a handler it is drawn at 0.6 and ignores taps
// and keys. It takes Tab focus and answers Enter and Space like every press target; its ring
// stands just outside the fill, where a primary ring can be seen.
Rectangle {
    id: root

    property string label
    property var pressHandler: null
    readonly property bool enabledNow: typeof pressHandler === "function"

    signal hapticRequested(string kind)

    implicitWidth: labelText.implicitWidth + 40
    implicitHeight: Math.max(54, labelText.implicitHeight + 16)
    radius: 20
    color: Theme.primary
    opacity: enabledNow ? 1 : 0.6

    // Set by hand, not bound: Qt keeps the item that has the keyboard in the Tab chain, so one
    // that loses its handler hands the keyboard on before it leaves the chain (or, with no control
    // to hand it to yet, once the keyboard has gone elsewhere).
    onEnabledNowChanged: followEnabled()
    onActiveFocusChanged: {
        if (!activeFocus && !enabledNow)
            activeFocusOnTab = false
    }
    function followEnabled() {
        if (!enabledNow && activeFocus && !Keyboard.moveOn(root))
            return
        activeFocusOnTab = enabledNow
    }
    Component.onCompleted: followEnabled()
    Keys.onPressed: event => {
        if (!enabledNow || (event.modifiers & ~Qt.KeypadModifier) !== Qt.NoModifier)
            return
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            activate()
        }
    }

    function activate() {
        if (!enabledNow)
            return
        hapticRequested("lightImpact")
        pressHandler()
    }

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: activate()
    Accessible.focusable: enabledNow
    Accessible.focused: activeFocus

    Rectangle {
        objectName: "primary-gradient-button-focus-ring"
        anchors.fill: parent
        anchors.margins: -4
        radius: parent.radius + 4
        color: "transparent"
        border.width: 2
        border.color: root.activeFocus ? Theme.primary : "transparent"
        Behavior on border.color { ColorAnimation { duration: 180 } }
    }

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: "white"
        opacity: tap.pressed ? 0.16 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    Text {
        id: labelText
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 40)
        text: root.label
        textFormat: Text.PlainText
        font.family: Theme.type.labelLarge.family
        font.pixelSize: Theme.components.filledButtonTextSize
        font.weight: Theme.components.filledButtonTextWeight
        color: "white"
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: Text.AlignHCenter
    }

    TapHandler {
        id: tap
        enabled: root.enabledNow
        onTapped: root.activate()
    }
}

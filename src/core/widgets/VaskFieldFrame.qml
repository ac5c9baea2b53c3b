import QtQuick
import Tovrin.Core

// The frame of a text input, as every field of the kit draws it: the primary border at the
// theme's focused width while the input has the keyboard, the error colour with an error. A
// plain frame (a title or a name edited in place) shows only the focused border, so at rest the
// text reads as text.
Rectangle {
    property Item input
    property bool plain: false
    property bool error: false
    readonly property bool focused: input !== null && input.activeFocus

    radius: plain ? 8 : 20
    color: plain ? "transparent" : Theme.surfaceContainerLow
    border.width: focused ? (error ? Theme.components.inputFocusedErrorBorderWidth : Theme.components.inputFocusBorderWidth)
        : error ? Theme.components.inputErrorBorderWidth : plain ? 0 : 1
    border.color: error ? Theme.error : focused ? Theme.primary : plain ? "transparent" : Theme.outlineVariant
}

import QtQuick
import QtQuick.Controls.Basic
import Tovrin.Core

// A text edited in place in a list row (a tag's name): framed only while it has the keyboard.
// At rest it reads as the row's other texts do, from its start and cut with an ellipsis; a bare
// text input would keep showing the end its cursor was left at, cut off without a sign.
TextField {
    id: field

    // Whether the text at rest is cut to fit.
    readonly property bool elided: atRest.visible && atRest.truncated

    // Kept at the start while not edited, so the input's own layout matches what is shown and a
    // click lands on the character under the pointer.
    function showStart() {
        if (!activeFocus)
            cursorPosition = 0
    }

    font: Theme.type.bodyLarge
    // At rest the text below draws the glyphs; the input's own would run past its width.
    color: activeFocus ? Theme.onSurface : "transparent"
    background: VaskFieldFrame { input: field; plain: true }
    onTextChanged: showStart()
    onActiveFocusChanged: showStart()
    Component.onCompleted: showStart()

    Text {
        id: atRest
        objectName: "vask-inline-text"
        visible: !field.activeFocus
        x: field.leftPadding
        y: field.topPadding
        width: Math.max(0, field.width - field.leftPadding - field.rightPadding)
        height: Math.max(0, field.height - field.topPadding - field.bottomPadding)
        text: field.text
        textFormat: Text.PlainText
        font: field.font
        color: Theme.onSurface
        elide: Text.ElideRight
        verticalAlignment: field.verticalAlignment
        renderType: field.renderType
        // The field itself carries the name for screen readers.
        Accessible.ignored: true
    }
}

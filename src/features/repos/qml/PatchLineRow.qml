import QtQuick
import Tovrin.Core

// One line of a file's patch: 12 px monospace with line height 1.45, coloured by what the line
// does. The row shows its file's block at the block's horizontal offset, so the whole block
// scrolls sideways as one.
Rectangle {
    id: row

    property string text
    // "context", "addition", "deletion" or "hunk".
    property string tone: "context"
    property real offset: 0
    property real blockWidth: width
    // Sideways wheel or touchpad movement, in pixels.
    property var scrollHandler: null

    readonly property color toneColor: tone === "addition" ? Theme.tovrin.success
                                     : tone === "deletion" ? Theme.tovrin.danger
                                     : tone === "hunk" ? Theme.primary : Theme.onSurface

    implicitHeight: Math.ceil(12 * 1.45)
    clip: true
    color: tone === "addition" ? Qt.alpha(Theme.tovrin.success, 0.12)
         : tone === "deletion" ? Qt.alpha(Theme.tovrin.danger, 0.12)
         : tone === "hunk" ? Qt.alpha(Theme.primary, 0.10) : Theme.surfaceContainerLowest

    TextEdit {
        x: 12 - row.offset
        width: Math.max(0, row.blockWidth - 24)
        height: row.height
        verticalAlignment: TextEdit.AlignVCenter
        text: row.text
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.NoWrap
        font.family: "monospace"
        font.pixelSize: 12
        color: row.toneColor
        selectionColor: Qt.alpha(Theme.primary, 0.3)
        selectedTextColor: row.toneColor
        Accessible.role: Accessible.StaticText
        Accessible.name: row.text
    }

    WheelHandler {
        orientation: Qt.Horizontal
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: event => {
            if (typeof row.scrollHandler !== "function")
                return
            const dx = event.pixelDelta.x !== 0 ? -event.pixelDelta.x : -event.angleDelta.x / 2
            if (dx !== 0)
                row.scrollHandler(dx)
        }
    }
}

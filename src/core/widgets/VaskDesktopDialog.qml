import QtQuick
import Tovrin.Core

// Frame of the desktop dialog: (W − 96) × (H − 96), clamped to 0 … 680 by 0 … 760, so 48 stay
// free on every side and large windows get 680 × 760. The sheet fills it whatever its content.
// With a band kept free at the window's foot (`footBand`), it also ends 48 above that band.
Rectangle {
    id: root

    property real windowWidth: 0
    property real windowHeight: 0
    property real footBand: 0
    readonly property real dialogWidth: Math.max(0, Math.min(windowWidth - 96, 680))
    readonly property real dialogHeight: Math.max(0, Math.min(windowHeight - 96, 760, windowHeight - 48 - footBand))
    readonly property alias holder: content

    objectName: "vask-desktop-dialog"
    width: dialogWidth
    height: dialogHeight
    color: Theme.components.dialogBackground
    radius: Theme.components.dialogRadius
    clip: true

    Item {
        id: content
        objectName: "vask-desktop-dialog-content"
        width: root.dialogWidth
        height: root.dialogHeight
    }
}

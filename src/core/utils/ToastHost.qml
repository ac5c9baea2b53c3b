import QtQuick
import QtQuick.Templates as T
import Tovrin.Core

// Draws the toast of the `Toasts` singleton at the bottom centre of the window. Put one anywhere
// in the root view: the toast stands in the window's popup layer above every page, sheet and
// dialog (and their dimming), so a toast raised from a sheet stays readable and closable. An open
// sheet keeps its controls out of the band the toast stands in (`VaskSheet.noticeBand`), so
// neither the toast nor its close button stands over a sheet's button.
// Its colours follow the operating system's light or dark setting, not the theme option.
Item {
    id: host

    readonly property int toastWidth: 400
    readonly property int animationMs: 600
    readonly property int maxLines: 3
    readonly property real bottomMargin: 24
    // Between the toast and a sheet's controls above it.
    readonly property real sheetGap: 8

    readonly property bool osDark: SystemTheme.dark
    readonly property color messageColor: osDark ? "#FFECECEF" : "#FF15161C"
    readonly property color backgroundColor: osDark ? Qt.rgba(0x12 / 255, 0x12 / 255, 0x16 / 255, 0.92)
                                                    : Qt.rgba(1, 1, 1, 0.96)
    readonly property color borderColor: osDark ? Qt.rgba(0x2A / 255, 0x2A / 255, 0x32 / 255, 0.80)
                                                : Qt.rgba(0xDF / 255, 0xE3 / 255, 0xEA / 255, 0.90)

    // The space the toast is placed in: the whole window.
    readonly property Item overlayLayer: T.Overlay.overlay

    // How far the toast is in: 0 hidden below its place, 1 in place.
    property real progress: 0

    NumberAnimation {
        id: enter
        target: host
        property: "progress"
        from: 0
        to: 1
        duration: host.animationMs
        easing.type: Easing.OutCubic
    }
    NumberAnimation {
        id: leave
        target: host
        property: "progress"
        to: 0
        duration: host.animationMs
        easing.type: Easing.InCubic
    }

    // A toast shown before the host was created still appears.
    Component.onCompleted: if (Toasts.shown) enter.restart()

    Connections {
        target: Toasts
        function onToastChanged() {
            // A new toast replaces the one on screen at once, then slides in.
            leave.stop()
            enter.restart()
        }
        function onShownChanged() {
            if (!Toasts.shown) {
                enter.stop()
                leave.restart()
            }
        }
    }

    // Kept while the toast is on screen, as it leaves too.
    Binding {
        target: VaskSheet
        property: "noticeBand"
        value: layerPopup.visible ? host.bottomMargin + layerPopup.height + host.sheetGap : 0
    }

    // Not modal and never closed by presses elsewhere; it takes no focus from the sheet below.
    // Its presses end on it: over a sheet's dimming they would close the sheet.
    T.Popup {
        id: layerPopup
        objectName: "toast-layer"
        parent: host.overlayLayer
        z: 1000000
        modal: false
        dim: false
        focus: false
        closePolicy: T.Popup.NoAutoClose
        padding: 0
        visible: host.progress > 0 && host.overlayLayer !== null
        width: Math.min(host.toastWidth, (host.overlayLayer ? host.overlayLayer.width : 0) - 32)
        height: Math.max(48, content.implicitHeight + 24)
        x: ((host.overlayLayer ? host.overlayLayer.width : 0) - width) / 2
        y: (host.overlayLayer ? host.overlayLayer.height : 0) - host.bottomMargin - height
           + (1 - host.progress) * (host.bottomMargin + height / 2)
        background: null

        contentItem: Rectangle {
            id: toast
            objectName: "toast"

            visible: host.progress > 0
            opacity: host.progress
            radius: 16
            color: host.backgroundColor
            border.color: host.borderColor
            border.width: 1

            // Clicks on the toast do not reach the page below.
            MouseArea {
                anchors.fill: parent
            }

            Row {
                id: content
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 16
                anchors.rightMargin: 8
                spacing: 12

                VaskIcon {
                    objectName: "toast-icon"
                    anchors.verticalCenter: parent.verticalCenter
                    name: Toasts.icon
                    outlined: true
                    size: 20
                    color: Toasts.accent
                }

                Text {
                    id: message
                    objectName: "toast-message"
                    anchors.verticalCenter: parent.verticalCenter
                    width: content.width - 20 - closeSlot.width - 2 * content.spacing
                    text: Toasts.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    // A message that names a place (a folder, a file) is read to its end.
                    maximumLineCount: Toasts.whole ? 2147483647 : host.maxLines
                    elide: Toasts.whole ? Text.ElideNone : Text.ElideRight
                    color: host.messageColor
                    font.family: Theme.textFont
                    font.pixelSize: 14
                    font.weight: 600
                }

                // The close button's place: it stands in a popup of its own, over this one.
                Item {
                    id: closeSlot
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32
                    height: 32
                }
            }
        }
    }

    // The close button, over the toast, in a popup of its own.
    T.Popup {
        id: closePopup
        objectName: "toast-close-layer"
        parent: host.overlayLayer
        z: layerPopup.z + 1
        modal: false
        dim: false
        focus: false
        closePolicy: T.Popup.NoAutoClose
        padding: 0
        visible: layerPopup.visible
        width: 32
        height: 32
        x: layerPopup.x + layerPopup.width - 8 - width
        y: layerPopup.y + (layerPopup.height - height) / 2
        background: null

        contentItem: Item {
            id: closeButton
            objectName: "toast-close"
            opacity: host.progress
            Accessible.role: Accessible.Button
            Accessible.name: "Close"
            Accessible.onPressAction: Toasts.dismiss()

            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: host.messageColor
                opacity: closeArea.containsMouse ? 0.08 : 0
            }
            VaskIcon {
                anchors.centerIn: parent
                name: "close"
                size: 18
                color: host.messageColor
                opacity: 0.7
            }
            MouseArea {
                id: closeArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: Toasts.dismiss()
            }
        }
    }
}

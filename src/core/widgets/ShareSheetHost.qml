import QtQuick
import QtQuick.Controls.Basic
import Tovrin.Core

// Our share sheet on desktops without a share service: what the `ShareSheetController` was
// asked to share, and what can be done with it here. Put one in the root view, above the pages.
Popup {
    id: popup
    objectName: "share-sheet"

    readonly property var controller: ShareSheetController

    modal: true
    dim: true
    width: Math.min(420, (parent ? parent.width : 420) - 32)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(16, parent.height - height - 32) : 0
    padding: 20
    visible: controller.shown
    // The keyboard moves into it as it opens, so Escape closes it and Tab walks its buttons.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Where the keyboard was when it opened: it goes back there on close, since the pages
    // beneath lose their focus while the pop-up disables them.
    readonly property KeyboardReturn keyboardReturn: KeyboardReturn {}
    onClosed: {
        VaskSheet.passReturnFocus(popup)
        keyboardReturn.giveBack()
        controller.dismiss()
    }
    // Only the newest modal popup takes input (see VaskSheet.takeInput).
    onAboutToShow: {
        keyboardReturn.take(parent)
        VaskSheet.takeInput(popup)
    }
    onAboutToHide: VaskSheet.releaseInput(popup)
    Component.onDestruction: VaskSheet.releaseInput(popup)

    background: Rectangle {
        radius: Theme.components.dialogRadius
        color: Theme.surface
        border.color: Theme.outline
    }

    contentItem: Column {
        spacing: 12

        Text {
            objectName: "share-subject"
            width: parent.width
            text: popup.controller.subject
            textFormat: Text.PlainText
            font: Theme.type.titleMedium
            color: Theme.onSurface
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "share-files"
            width: parent.width
            visible: !popup.controller.isText
            text: popup.controller.fileNames.join("\n")
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.onSurfaceVariant
            wrapMode: Text.WrapAnywhere
        }
        VaskButton {
            objectName: "share-open"
            visible: !popup.controller.isText
            label: "Open"
            Accessible.role: Accessible.Button
            Accessible.name: "Open"
            icon: "open_in_new"
            pressHandler: () => {
                if (!popup.controller.openFile())
                    Toasts.showErrorToast("Nothing on this device can open that file.")
            }
        }
        VaskButton {
            objectName: "share-show-in-folder"
            visible: !popup.controller.isText
            label: "Show in folder"
            Accessible.role: Accessible.Button
            Accessible.name: "Show in folder"
            icon: "folder_open"
            emphasis: VaskButtonEmphasis.Secondary
            pressHandler: () => {
                if (!popup.controller.showInFolder())
                    Toasts.showErrorToast("The file manager could not be opened.")
            }
        }
        VaskButton {
            objectName: "share-copy-path"
            visible: !popup.controller.isText
            label: "Copy path"
            Accessible.role: Accessible.Button
            Accessible.name: "Copy path"
            icon: "content_copy"
            emphasis: VaskButtonEmphasis.Secondary
            pressHandler: () => {
                if (popup.controller.copyPath())
                    Toasts.showSuccessToast("Path copied.")
            }
        }
        VaskButton {
            objectName: "share-copy-text"
            visible: popup.controller.isText
            label: "Copy to clipboard"
            Accessible.role: Accessible.Button
            Accessible.name: "Copy to clipboard"
            icon: "content_copy"
            pressHandler: () => {
                if (popup.controller.copyText())
                    Toasts.showSuccessToast("Copied.")
            }
        }
    }
}

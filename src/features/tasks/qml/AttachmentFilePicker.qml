import QtQuick
import QtQuick.Dialogs

// The system file chooser for attaching one file of any type (the desktop portal where one
// runs). Only files on this device are passed on; a remote location picked in the chooser is
// dropped rather than downloaded behind the user's back.
FileDialog {
    id: picker
    objectName: "attachment-file-picker"

    // `url` is a file: URL.
    signal picked(url url)

    title: "Add a file"
    fileMode: FileDialog.OpenFile

    function pass(url) {
        if (String(url).startsWith("file:"))
            picker.picked(url)
    }

    onAccepted: pass(selectedFile)
}

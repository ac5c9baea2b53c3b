import QtQuick
import QtQuick.Dialogs
import Tovrin.Core

// The system file chooser for attaching one file of any type (the desktop portal where one
// runs, otherwise Qt's built-in chooser). Only files on this device are passed on; a remote
// location picked in the chooser is dropped rather than downloaded behind the user's back.
FileDialog {
    id: picker
    objectName: "attachment-file-picker"

    // `url` is a file: URL.
    signal picked(url url)

    title: "Add a file"
    fileMode: FileDialog.OpenFile

    // Opens the chooser, or says in a toast that none can be opened. Never call open() directly:
    // opening a chooser that did not load ends the program.
    function choose() {
        if (FileChooserProbe.canOpen()) {
            picker.open()
            followThePalette()
        }
        if (!picker.visible)
            Toasts.showErrorToast("No file chooser can be opened on this device.")
    }

    // The built-in chooser draws from the window's palette, which follows the theme, except its
    // path bar: a fixed white under path names in the palette's text colour, unreadable in dark.
    function followThePalette() {
        for (const bar of FileChooserProbe.pathBars(picker.parentWindow)) {
            if (!bar.background)
                continue
            bar.background.color = Qt.binding(() => bar.palette.base)
            bar.background.border.color = Qt.binding(() => bar.palette.mid)
        }
    }

    function pass(url) {
        if (String(url).startsWith("file:"))
            picker.picked(url)
    }

    onAccepted: pass(selectedFile)
}

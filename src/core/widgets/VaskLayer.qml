import QtQuick
import QtQuick.Templates as T
import Tovrin.Core

// The one base of a modal layer over the window (a sheet, a dialog): while open it alone takes
// input (see VaskSheet.takeInput), and the keyboard comes back from it through its
// `keyboardReturn`: noted as it opens, given back once it has closed. A layer reports its result
// from `layerClosed`, which comes after the keyboard went back, so what the result opens takes
// the keyboard from there.
T.Popup {
    id: layer

    // Where the keyboard was when the layer opened.
    readonly property KeyboardReturn keyboardReturn: KeyboardReturn {}
    property bool placeNoted: false

    // Once closed, after the keyboard went back.
    signal layerClosed()

    modal: true
    dim: true
    focus: true

    T.Overlay.modal: Rectangle {
        color: Qt.alpha(Theme.scrim, 0.32)
    }

    // Notes where the keyboard is, once per opening: a layer that makes its content before it
    // opens (a field of which may take the keyboard as it does) notes it first.
    function notePlace() {
        if (placeNoted)
            return
        placeNoted = true
        keyboardReturn.take(parent)
    }

    onAboutToShow: {
        notePlace()
        VaskSheet.takeInput(layer)
    }
    onAboutToHide: VaskSheet.releaseInput(layer)
    Component.onDestruction: VaskSheet.releaseInput(layer)
    onClosed: {
        placeNoted = false
        VaskSheet.passReturnFocus(layer)
        keyboardReturn.giveBack()
        layerClosed()
    }
}

pragma Singleton
import QtQuick
import Tovrin.Core

// Opens the user guide from anywhere:
//
//     TutorialTourSheet.show(item)
//     TutorialTourSheet.show(item, () => console.log("guide closed"))
//
// `item` is any item of the calling screen. The guide opens through the kit's sheet host: a
// bottom sheet in compact windows, a centred dialog otherwise. `onClosed` runs once, however the
// guide closed (unless the calling item is gone by then). Returns the open sheet host.
// (It does not import its own module: a module singleton that did would form a load cycle.)
QtObject {
    readonly property Component tourComponent: Qt.createComponent(Qt.resolvedUrl("TutorialTour.qml"))

    function show(context, onClosed) {
        return VaskSheet.show(context, tourComponent, {}, () => {
            if (typeof onClosed === "function")
                onClosed()
        })
    }
}

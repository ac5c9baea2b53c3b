pragma Singleton
import QtQuick

// The one sheet host. Every editor, picker and action list opens through it:
//
//     VaskSheet.show(item, sheetComponent, { task: t }, result => {
//         if (result !== undefined) notifier.save(result)
//     })
//
// `item` is any item of the calling screen (it finds the window); `sheetComponent` is a
// Component whose root is usually a VaskSheetLayout, created with the given properties.
// In a compact window the sheet slides up from the bottom over everything; otherwise it opens
// as a centred dialog of at most 680 × 760 ("vask-desktop-dialog").
// The callback runs exactly once, when the sheet has closed: with the value the sheet closed
// with (VaskSheet.close(itemInSheet, value)), or with undefined when it was dismissed (its
// close button without a handler of its own, a tap outside, a plain Esc, dragging it away).
// A caller item destroyed before the sheet closes is not called back.
// show() returns the open host; its `finished(result)` signal carries the same value.
// (This singleton imports only QtQuick: a module singleton that imported its own module would
// form a load cycle with the module's other files.)
QtObject {
    id: sheets

    readonly property Component hostComponent: Qt.createComponent(Qt.resolvedUrl("VaskSheetHost.qml"))

    function rootItemOf(item) {
        let top = item
        while (top && top.parent)
            top = top.parent
        return top
    }

    function show(context, component, properties, onResult) {
        const root = rootItemOf(context)
        const host = hostComponent.createObject(root, { caller: context })
        // A caller that has left the screen meanwhile hears nothing.
        if (typeof onResult === "function")
            host.finished.connect(result => { if (host.caller) onResult(result) })
        host.present(component, properties || {})
        return host
    }

    // The host of the sheet that holds `item`, or null.
    function hostOf(item) {
        for (let p = item; p; p = p.parent) {
            if (p.vaskSheetHost !== undefined)
                return p.vaskSheetHost
        }
        return null
    }

    // Closes the sheet that holds `item` with a result.
    function close(item, result) {
        const host = hostOf(item)
        if (host)
            host.finish(result)
    }

    // Closes the sheet that holds `item` without a result.
    function dismiss(item) {
        const host = hostOf(item)
        if (host)
            host.finish(undefined)
    }
}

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

    // The open modal popups (sheets, dialogs), oldest first, and the pages they disabled.
    // Qt 6.4 still hands a press inside a modal popup to the pointer handlers of the items
    // under it, whoever accepted it (a tap on a chip in a sheet also tapped the card beneath);
    // delivery passes over disabled items only. So while a modal popup is open, the window's
    // pages and every older popup are disabled, and only the newest popup takes input.
    property var modals: []
    property var disabledPages: []
    // Layers that have begun to close and not yet passed on their return point, and how many
    // layers have opened: each modal entry keeps its number, so a later one is told from an older.
    property var closingModals: []
    property int openedModals: 0

    // The band at the window's foot that a shown notice takes (its margin, its height and a gap),
    // 0 while none shows. An open sheet keeps its controls out of it (the toast host sets it).
    property real noticeBand: 0

    // The window's root item above `item`, and the child of it that holds `item`.
    function layerOf(item) {
        let layer = item
        while (layer && layer.parent && layer.parent.parent)
            layer = layer.parent
        return layer
    }

    // Called by a modal popup as it opens.
    function takeInput(popup) {
        if (!popup || !popup.contentItem || modals.some(m => m.popup === popup))
            return
        const ownLayer = layerOf(popup.contentItem)
        const root = ownLayer ? ownLayer.parent : null
        if (!root)
            return
        const older = modals.filter(m => m.root === root)
        if (older.length > 0) {
            older[older.length - 1].popup.enabled = false
        } else {
            for (let i = 0; i < root.children.length; ++i) {
                const page = root.children[i]
                if (page !== ownLayer && page.enabled) {
                    page.enabled = false
                    disabledPages = disabledPages.concat([{ root: root, page: page }])
                }
            }
        }
        openedModals += 1
        modals = modals.concat([{ root: root, popup: popup, serial: openedModals }])
    }

    // Called by a modal popup as it starts to close (or is destroyed): the popup below it, or
    // the pages once none is left, take input again.
    function releaseInput(popup) {
        const entry = modals.find(m => m.popup === popup)
        if (!entry)
            return
        const wasNewest = modals.filter(m => m.root === entry.root).pop() === entry
        modals = modals.filter(m => m !== entry)
        closingModals = closingModals.filter(m => m.popup).concat([entry])
        const left = modals.filter(m => m.root === entry.root)
        if (left.length > 0) {
            if (wasNewest)
                left[left.length - 1].popup.enabled = true
            return
        }
        for (const d of disabledPages.filter(d => d.root === entry.root)) {
            if (d.page)
                d.page.enabled = true
        }
        disabledPages = disabledPages.filter(d => d.root !== entry.root)
    }

    // Called by a modal popup once it has closed (each has a `keyboardReturn`, a KeyboardReturn).
    // A popup opened over it meanwhile took its return point from inside it (a share pop-up the
    // sheet's own choice opened), or found the keyboard nowhere as it closed ("Edit" closing an
    // actions sheet, then opening the editor): that popup gives the keyboard back to where the
    // closing one would instead.
    function passReturnFocus(closing) {
        const entry = closingModals.find(m => m.popup === closing)
        closingModals = closingModals.filter(m => m.popup && m.popup !== closing)
        for (const m of modals) {
            const later = m.popup
            if (later === closing || !later.keyboardReturn)
                continue
            const opener = later.keyboardReturn
            if (opener.isInside(closing.contentItem) || (entry && m.serial > entry.serial && !opener.noted))
                opener.takeFrom(closing.keyboardReturn)
        }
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

pragma Singleton
import QtQuick

// The confirmation before an action that cannot be undone, and the warning that explains why
// something cannot be done. Both open a modal alert over the whole window, in every size:
//
//     VaskDialogs.showVaskConfirm(item, "Delete project?", "This cannot be undone.", "Delete",
//                                 true, confirmed => { if (confirmed === true) notifier.remove() })
//     VaskDialogs.showVaskWarning(item, "Cannot move task", reason, () => {})
//
// The confirm callback gets true (the confirm button), false ("Cancel") or undefined (a tap
// outside, Esc); run the action only on true. `isDestructive` may be left out, in which case
// the callback is the fifth argument. Both return the open dialog.
QtObject {
    // Imports only QtQuick, like VaskSheet, to stay out of a load cycle with its own module.
    readonly property Component alertComponent: Qt.createComponent(Qt.resolvedUrl("VaskAlertDialog.qml"))

    function rootItemOf(item) {
        let top = item
        while (top && top.parent)
            top = top.parent
        return top
    }

    function open(context, properties, onClosed) {
        const root = rootItemOf(context)
        properties.caller = context
        const dialog = alertComponent.createObject(root, properties)
        // A caller that has left the screen meanwhile hears nothing.
        if (typeof onClosed === "function")
            dialog.finished.connect(result => { if (dialog.caller) onClosed(result) })
        dialog.open()
        return dialog
    }

    function showVaskConfirm(context, title, message, confirmLabel, isDestructive, onResult) {
        if (typeof isDestructive === "function") {
            onResult = isDestructive
            isDestructive = false
        }
        return open(context, {
            title: title,
            message: message,
            confirmLabel: confirmLabel,
            isDestructive: isDestructive === true
        }, onResult)
    }

    function showVaskWarning(context, title, message, onClosed) {
        return open(context, { title: title, message: message, confirmLabel: "" },
                    typeof onClosed === "function" ? () => onClosed() : null)
    }
}

pragma Singleton
import QtQuick
import Tovrin.Core

// The sign-out dialog with its second confirmation, and the share-app sheet:
//
//     SettingsDialogs.showSignOutDialog(item, choice => { if (choice !== undefined) … })
//     SettingsDialogs.showShareAppSheet(item)
//
// The sign-out callback gets "keep" or "clear" only when the confirmation of that choice said
// yes; undefined for a cancel or a dismissal. A caller gone meanwhile hears nothing.
QtObject {
    readonly property Component dialogComponent: Qt.createComponent(Qt.resolvedUrl("SignOutDialog.qml"))
    readonly property Component shareComponent: Qt.createComponent(Qt.resolvedUrl("ShareAppSheet.qml"))

    readonly property string clearTitle: "Clear local data?"
    readonly property string clearMessage: "All Tovrin data on this device—including unsynced work and attachment "
        + "files—will be permanently deleted. Data already synced to your account stays in the cloud and returns "
        + "after you sign in again. Local-only work and attachments cannot be restored."
    readonly property string keepTitle: "Keep data on this device?"
    readonly property string keepMessage: "Your Tovrin data will remain available on this device. If you later sign "
        + "in to a different account, your projects, tasks, scopes and other sync-supported data will be synced to "
        + "that account.\n\nAttachments stay only on this device because they do not sync."

    function rootItemOf(item) {
        let top = item
        while (top && top.parent)
            top = top.parent
        return top
    }

    function showSignOutDialog(context, onChoice) {
        const dialog = dialogComponent.createObject(rootItemOf(context), { caller: context })
        dialog.finished.connect(choice => {
            if (!dialog.caller || choice === undefined) {
                if (dialog.caller)
                    onChoice(undefined)
                return
            }
            const clear = choice === "clear"
            VaskDialogs.showVaskConfirm(context, clear ? clearTitle : keepTitle, clear ? clearMessage : keepMessage,
                                        clear ? "Sign out & clear data" : "Sign out & keep data", clear,
                                        confirmed => onChoice(confirmed === true ? choice : undefined))
        })
        dialog.open()
        return dialog
    }

    function showShareAppSheet(context) {
        return VaskSheet.show(context, shareComponent, {}, () => {})
    }
}

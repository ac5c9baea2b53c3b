import QtQuick
import Tovrin.Core

// The refresh icon button of a page header. Without an action of its own it runs a sync and says
// "Synced" on success; while a sync runs it is dimmed and inert.
VaskIconButton {
    id: root

    required property SyncRefresh refresher
    // An action of the screen's own (no sync toasts then); null for the sync.
    property var action: null

    objectName: "desktop-refresh-button"
    icon: "refresh"
    tooltip: "Refresh"
    filled: true
    size: 44
    // Inert and dimmed while a sync runs; it stays enabled so that its tooltip still shows.
    readonly property bool available: !root.refresher.syncing
    pressHandler: root.available ? root.press : null

    function press() {
        if (!root.available)
            return
        if (root.action)
            root.action()
        else
            root.refresher.refresh(true)
    }
}

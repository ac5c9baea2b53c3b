import QtQuick
import Tovrin.Core

// Pull-to-refresh around a screen's scrolling list: pulling the list down past its top and letting
// go runs one sync (no toast on success); the spinner stays until the refresh completes.
Item {
    id: root

    required property SyncRefresh refresher
    // The scrolling list directly inside.
    property Flickable flickable
    default property alias content: holder.data

    readonly property real threshold: 64
    property bool refreshing: false
    readonly property real pull: kit.pull

    function start() {
        if (root.refreshing)
            return
        root.refreshing = true
        root.refresher.refresh(false, () => { root.refreshing = false })
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    VaskPullToRefresh {
        id: kit
        indicatorObjectName: "sync-refresh-indicator"
        flickable: root.flickable
        threshold: root.threshold
        refreshing: root.refreshing
        refreshHandler: root.start
    }
}

import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Account

// The sync headline with its detail and "Sync now".
VaskCard {
    id: card
    objectName: "sync-status-card"

    property SyncStatusView status: SyncStatusView
    property var syncHandler: null

    level: VaskSurfaceLevel.Floating

    Column {
        width: parent ? parent.width : 0
        spacing: 12

        RowLayout {
            width: parent.width
            spacing: 10

            VaskIcon {
                objectName: "sync-status-icon"
                name: card.status.settled ? "cloud_done" : "cloud_upload"
                size: 22
                color: card.status.settled ? Theme.tovrin.success : Theme.tovrin.warning
            }
            Text {
                objectName: "sync-status-headline"
                Layout.maximumWidth: parent.width - 64
                text: card.status.headline
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.titleMedium
                color: Theme.onSurface
            }
            VaskSpinner {
                objectName: "sync-status-spinner"
                visible: card.status.syncing
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                color: Theme.primary
            }
            Item { Layout.fillWidth: true }
        }
        Text {
            objectName: "sync-status-detail"
            width: parent.width
            text: card.status.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall
            color: Theme.tovrin.muted
        }
        Text {
            objectName: "sync-status-message"
            visible: card.status.message.length > 0 && !card.status.syncing && !card.status.othersData
            width: parent.width
            text: card.status.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall
            color: Theme.tovrin.warning
        }
        VaskButton {
            objectName: "sync-now"
            width: parent.width
            label: "Sync now"
            icon: "sync"
            emphasis: VaskButtonEmphasis.Secondary
            pressHandler: card.status.syncing || typeof card.syncHandler !== "function" ? null : () => card.syncHandler()
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Account

// The running sync's stage and progress; takes no space unless a cycle runs.
Item {
    id: banner
    objectName: "sync-progress-banner"

    readonly property SyncStatusView status: SyncStatusView

    visible: status.syncing
    implicitHeight: visible ? card.implicitHeight : 0

    VaskCard {
        id: card
        width: parent.width

        Column {
            width: parent ? parent.width : 0
            spacing: 10

            RowLayout {
                width: parent.width
                spacing: 10
                VaskIcon { name: "sync"; size: 20; color: Theme.primary }
                Text {
                    objectName: "sync-progress-stage"
                    Layout.fillWidth: true
                    text: banner.status.stage
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Theme.type.bodyMedium
                    color: Theme.onSurface
                }
                Text {
                    objectName: "sync-progress-percent"
                    text: banner.status.percent + "%"
                    textFormat: Text.PlainText
                    font: Theme.type.bodyMedium
                    color: Theme.onSurfaceVariant
                }
            }
            Rectangle {
                id: track
                objectName: "sync-progress-bar"
                width: parent.width
                height: 4
                radius: 2
                color: Theme.surfaceContainerHighest
                clip: true

                readonly property bool determinate: banner.status.fraction >= 0

                Rectangle {
                    visible: track.determinate
                    width: track.width * Math.max(0, Math.min(1, banner.status.fraction))
                    height: parent.height
                    radius: 2
                    color: Theme.primary
                }
                // Without a known fraction a short bar keeps moving across.
                Rectangle {
                    id: runner
                    visible: !track.determinate
                    width: track.width * 0.3
                    height: parent.height
                    radius: 2
                    color: Theme.primary
                    NumberAnimation on x {
                        running: runner.visible && banner.visible
                        loops: Animation.Infinite
                        from: -runner.width
                        to: track.width
                        duration: 1200
                    }
                }
            }
        }
    }
}

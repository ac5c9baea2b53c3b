import QtQuick
import Tovrin.Core

// One request as a tappable card: its title, where it stands, and its status.
VaskCard {
    id: card

    // ReleaseApprovalView's card: title, summary, labels, statusLabel, statusTone.
    property var request: ({})

    Accessible.role: Accessible.Button
    Accessible.name: (request.title || "") + ", " + (request.statusLabel || "")

    Row {
        width: parent ? parent.width : 0
        spacing: 12

        Column {
            width: parent.width - chip.width - chevron.width - 2 * parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                width: parent.width
                text: card.request.title || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.type.titleMedium.family
                font.pixelSize: Theme.type.titleMedium.pixelSize
                font.weight: Font.Bold
                color: Theme.onSurface
            }
            Text {
                width: parent.width
                text: card.request.summary || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodyMedium
                color: Theme.onSurfaceVariant
            }
            Text {
                visible: text.length > 0
                width: parent.width
                text: card.request.labels || ""
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: Theme.tovrin.muted
            }
        }
        ApprovalStatusChip {
            id: chip
            anchors.verticalCenter: parent.verticalCenter
            label: card.request.statusLabel || ""
            statusTone: card.request.statusTone || "primary"
        }
        VaskIcon {
            id: chevron
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron_right"
            size: 20
            color: Theme.tovrin.muted
        }
    }
}

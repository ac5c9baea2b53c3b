import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Repos

// A repository linked here that the GitHub App no longer grants (or that was deleted on GitHub):
// access can be restored, or the link removed or moved to another branch.
VaskCard {
    id: card

    required property ReposScreenState screen
    property string connectionId
    property string fullName
    property string branch
    property var branchAction: null
    property var unlinkAction: null

    objectName: "missing-card-" + fullName
    borderColor: Theme.tovrin.warning

    Column {
        width: parent ? parent.width : 0
        spacing: 10

        RowLayout {
            width: parent.width
            spacing: 10
            VaskIcon { name: "warning_amber"; size: 22; color: Theme.tovrin.warning }
            Text {
                Layout.fillWidth: true
                text: card.fullName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.titleSmall
                color: Theme.onSurface
            }
        }
        Text {
            width: parent.width
            text: "This repository is linked locally but is no longer included in the GitHub App installation."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.onSurfaceVariant
        }
        Row {
            id: actions
            width: parent.width
            spacing: 4
            VaskButton {
                objectName: "restore-access-" + card.fullName
                fullWidth: false
                width: Math.max(0, parent.width - 2 * (branchButton.width + actions.spacing))
                label: "Restore GitHub access"
                loading: card.screen.installing
                pressHandler: card.screen.flowRunning ? null : () => card.screen.startInstallation(card.connectionId)
                Accessible.role: Accessible.Button
                Accessible.name: label
            }
            VaskIconButton {
                id: branchButton
                anchors.verticalCenter: parent.verticalCenter
                objectName: "missing-branch-" + card.fullName
                icon: "call_split"
                tooltip: "Branch: " + card.branch
                pressHandler: typeof card.branchAction === "function" ? () => card.branchAction(card.connectionId) : null
            }
            VaskIconButton {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "missing-unlink-" + card.fullName
                icon: "link_off"
                tooltip: "Unlink from Tovrin"
                pressHandler: typeof card.unlinkAction === "function"
                    ? () => card.unlinkAction(card.connectionId, card.fullName) : null
            }
        }
    }
}

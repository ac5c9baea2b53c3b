import QtQuick
import Tovrin.Core
import Tovrin.Repos

// No repository is granted: either none yet, or the list could not be read.
VaskCard {
    id: card
    objectName: "no-authorized-repositories"

    required property ReposScreenState screen
    readonly property bool failed: screen.accessError.length > 0

    Column {
        width: parent ? parent.width : 0
        spacing: 10

        Text {
            objectName: "no-authorized-title"
            width: parent.width
            text: card.failed ? card.screen.accessError : "No repositories authorized yet"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.titleMedium
            color: card.failed ? Theme.tovrin.danger : Theme.onSurface
        }
        Text {
            width: parent.width
            text: card.failed ? "Your local links and commit evidence are still available."
                              : "Choose all repositories or selected repositories in GitHub."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.onSurfaceVariant
        }
        VaskButton {
            objectName: "refresh-repository-list"
            width: parent.width
            label: "Refresh repository list"
            emphasis: VaskButtonEmphasis.Secondary
            loading: card.screen.loadingAccess
            pressHandler: card.screen.loadingAccess ? null : () => card.screen.refreshAccess()
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
        VaskButton {
            objectName: "recover-installation"
            width: parent.width
            label: "Recover existing installation"
            emphasis: card.failed ? VaskButtonEmphasis.Primary : VaskButtonEmphasis.Secondary
            loading: card.screen.recovering
            pressHandler: card.screen.flowRunning ? null : () => card.screen.recoverInstallation()
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
    }
}

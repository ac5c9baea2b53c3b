import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Repos

// What the GitHub App may read for this account, and the ways to change it.
VaskCard {
    id: card
    objectName: "github-access-card"

    required property ReposScreenState screen
    readonly property bool anyAuthorized: screen.authorizedCount > 0

    Column {
        width: parent ? parent.width : 0
        spacing: 10

        RowLayout {
            width: parent.width
            spacing: 10
            VaskIcon { name: "hub"; size: 22; color: Theme.primary }
            Text {
                Layout.fillWidth: true
                text: "GitHub App access"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.titleMedium
                color: Theme.onSurface
            }
        }
        Text {
            objectName: "github-access-line"
            width: parent.width
            text: card.screen.accessLine
            textFormat: Text.PlainText
            font: Theme.type.labelLarge
            color: Theme.primary
        }
        Text {
            width: parent.width
            text: "Tovrin only reads repositories granted to the GitHub App. Link each repository to the project whose task keys it should match."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.onSurfaceVariant
        }
        VaskButton {
            objectName: "github-access-main"
            width: parent.width
            label: card.anyAuthorized ? "Add or change repository access" : "Set up GitHub access"
            emphasis: card.anyAuthorized ? VaskButtonEmphasis.Secondary : VaskButtonEmphasis.Primary
            loading: card.screen.installing
            pressHandler: card.screen.flowRunning ? null : () => card.screen.startInstallation("")
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
        VaskButton {
            objectName: "github-access-refresh"
            visible: card.anyAuthorized
            width: parent.width
            label: "Refresh access"
            emphasis: VaskButtonEmphasis.Secondary
            loading: card.screen.loadingAccess
            pressHandler: card.screen.loadingAccess || card.screen.flowRunning ? null : () => card.screen.refreshAccess()
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
    }
}

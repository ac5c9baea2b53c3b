import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Repos

// A repository linked here that the GitHub App no longer grants.
VaskCard {
    id: card

    required property ReposScreenState screen
    property string connectionId
    property string fullName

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
        VaskButton {
            objectName: "restore-access-" + card.fullName
            width: parent.width
            label: "Restore GitHub access"
            loading: card.screen.installing
            pressHandler: card.screen.flowRunning ? null : () => card.screen.startInstallation(card.connectionId)
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
    }
}

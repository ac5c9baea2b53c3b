import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Settings

// The account on the settings screen: who is signed in and how the sync stands, or the offer to
// sign in. `tapAction` runs on a tap.
VaskCard {
    id: card

    property var tapAction: null
    // Whether anyone is signed in is known and the sync status behind the detail line was read;
    // otherwise the load state stands in for that line, and the card is no button (its one
    // button is "Try again").
    readonly property bool ready: SettingsNotifier.accountLoad === LoadState.Ready
                                  && SettingsNotifier.statusLoad === LoadState.Ready

    objectName: "profile-card"
    contentPadding: 16
    cardRadius: 20
    accessibleName: ready ? SettingsNotifier.profileTitle : ""
    Accessible.role: ready ? Accessible.Button : Accessible.Grouping
    Accessible.description: ready ? SettingsNotifier.profileDetail : ""
    tapHandler: ready ? () => { if (typeof card.tapAction === "function") card.tapAction() } : null

    RowLayout {
        spacing: 14

        Rectangle {
            objectName: "profile-avatar"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 48
            implicitHeight: 48
            radius: 24
            color: Theme.primaryContainer

            Text {
                objectName: "profile-avatar-letter"
                anchors.centerIn: parent
                visible: SettingsNotifier.avatarLetter.length > 0
                text: SettingsNotifier.avatarLetter
                textFormat: Text.PlainText
                font: Theme.type.titleLarge
                color: Theme.onPrimaryContainer
            }
            VaskIcon {
                objectName: "profile-avatar-icon"
                anchors.centerIn: parent
                visible: SettingsNotifier.avatarLetter.length === 0
                name: "person"
                size: 26
                color: Theme.onPrimaryContainer
            }
        }
        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Text {
                objectName: "profile-title"
                width: parent.width
                text: SettingsNotifier.profileTitle
                textFormat: Text.PlainText
                font: Theme.type.titleMedium
                color: Theme.onSurface
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            // Until the stored session has answered, the card neither offers a sign-in nor
            // says there is no account.
            AccountUnreadable {
                objectName: "profile-account-load"
                width: parent.width
                compact: true
                load: SettingsNotifier.accountLoad
                retryHandler: () => SettingsNotifier.refreshStatus()
            }
            VaskLoadState {
                objectName: "profile-status-unreadable"
                width: parent.width
                compact: true
                load: SettingsNotifier.statusLoad
                errorTitle: "Your sync status could not be read"
                retryHandler: () => SettingsNotifier.refreshStatus()
            }
            Text {
                objectName: "profile-detail"
                visible: card.ready
                width: parent.width
                text: SettingsNotifier.profileDetail
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }
        VaskIcon {
            visible: card.ready
            Layout.alignment: Qt.AlignVCenter
            name: "chevron_right"
            size: 20
            color: Theme.onSurfaceVariant
        }
    }
}

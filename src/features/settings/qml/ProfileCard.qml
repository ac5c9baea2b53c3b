import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Settings

// The account on the settings screen: who is signed in and how the sync stands, or the offer to
// sign in. `tapAction` runs on a tap.
VaskCard {
    id: card

    property var tapAction: null

    objectName: "profile-card"
    contentPadding: 16
    cardRadius: 20
    accessibleName: SettingsNotifier.profileTitle
    Accessible.role: Accessible.Button
    Accessible.description: SettingsNotifier.profileDetail
    tapHandler: () => { if (typeof card.tapAction === "function") card.tapAction() }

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
            Text {
                objectName: "profile-detail"
                width: parent.width
                text: SettingsNotifier.profileDetail
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }
        VaskIcon {
            Layout.alignment: Qt.AlignVCenter
            name: "chevron_right"
            size: 20
            color: Theme.onSurfaceVariant
        }
    }
}

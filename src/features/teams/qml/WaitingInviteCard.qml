import QtQuick
import Tovrin.Core

// One invitation addressed to the signed-in account, joined with one button.
VaskCard {
    id: card

    property string inviteId
    property string projectName
    property string sentence
    property string expiryLabel
    property string joinLabel
    property bool busy: false
    // Null while an acceptance runs: the button is then disabled.
    property var joinHandler: null

    Column {
        width: parent ? parent.width : 0
        spacing: 8

        Row {
            width: parent.width
            spacing: 10
            VaskIcon { name: "group_add"; size: 22; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
            Text {
                width: parent.width - 32
                anchors.verticalCenter: parent.verticalCenter
                text: card.projectName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.type.titleMedium
                color: Theme.type.titleMediumColor
            }
        }
        Text {
            width: parent.width
            text: card.sentence
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.type.bodyMediumColor
        }
        Text {
            width: parent.width
            text: card.expiryLabel
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.type.bodySmallColor
        }
        VaskButton {
            objectName: "accept-waiting-" + card.inviteId
            width: parent.width
            emphasis: VaskButtonEmphasis.Secondary
            icon: "login"
            label: card.joinLabel
            loading: card.busy
            pressHandler: card.joinHandler
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
    }
}

import QtQuick
import Tovrin.Core

// What the invitation is for: the project, who invited and as what.
VaskCard {
    id: card
    objectName: "invite-summary"

    property string projectName
    property string sentence
    property string description

    Column {
        width: parent ? parent.width : 0
        spacing: 8

        Row {
            width: parent.width
            spacing: 10
            VaskIcon { name: "folder_shared"; size: 22; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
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
            text: card.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall
            color: Theme.type.bodySmallColor
        }
    }
}

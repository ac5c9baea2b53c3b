import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Account

// One record the sync could not settle: which record, what happened, and what fits it.
Item {
    id: entry
    objectName: "account-unsynced-" + key

    required property string key
    required property string title
    required property string details
    required property string sentence
    required property string projectId
    required property var actions
    required property bool notice
    // Called with the row's key, the action's id and the project to open.
    property var actionHandler: null
    // The list the row comes from: its buttons' labels and accessible names.
    property UnsyncedListModel texts: null
    // Called when one of its buttons takes the keyboard focus, so the list can show the row.
    property var focusHandler: null

    implicitHeight: card.height + 8

    VaskCard {
        id: card
        x: 20
        width: parent.width - 40
        contentPadding: 14

        Column {
            width: parent ? parent.width : 0
            spacing: 6

            RowLayout {
                width: parent.width
                spacing: 10
                VaskIcon {
                    name: entry.notice ? "info" : "sync_problem"
                    size: 20
                    color: entry.notice ? Theme.primary : Theme.tovrin.warning
                    Layout.alignment: Qt.AlignTop
                }
                Text {
                    objectName: "account-unsynced-title-" + entry.key
                    Layout.fillWidth: true
                    text: entry.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: Theme.type.titleSmall
                    color: Theme.onSurface
                }
            }
            Text {
                objectName: "account-unsynced-details-" + entry.key
                visible: entry.details.length > 0
                width: parent.width
                leftPadding: 30
                text: entry.details
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.bodySmall
                color: Theme.tovrin.muted
            }
            Text {
                objectName: "account-unsynced-sentence-" + entry.key
                width: parent.width
                leftPadding: 30
                text: entry.sentence
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodySmall
                color: Theme.onSurfaceVariant
            }
            Flow {
                width: parent.width
                leftPadding: 18
                spacing: 4
                Repeater {
                    model: entry.actions
                    VaskTextButton {
                        required property string modelData
                        objectName: "account-unsynced-" + modelData + "-" + entry.key
                        label: entry.texts ? entry.texts.actionLabel(modelData) : ""
                        accessibleName: entry.texts ? entry.texts.actionName(entry.key, modelData) : label
                        pressHandler: () => {
                            if (typeof entry.actionHandler === "function")
                                entry.actionHandler(entry.key, modelData, entry.projectId)
                        }
                        onActiveFocusChanged: if (activeFocus && typeof entry.focusHandler === "function") entry.focusHandler()
                    }
                }
            }
        }
    }
}

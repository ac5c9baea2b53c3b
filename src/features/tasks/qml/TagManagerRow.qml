import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// One tag of the settings page's tag list: its colour, its name to edit (stored on Enter and
// when the field is left) and delete; the list adds the drag handle. An emptied or unchanged name goes back.
VaskCard {
    id: card

    property var rowData
    property int rowIndex: -1
    property var renameHandler: null
    property var deleteHandler: null
    readonly property string tagId: rowData ? rowData.tagId : ""
    readonly property string tagName: rowData ? rowData.name : ""

    // The name the field started this edit with: a commit is judged against it, never against the
    // current name, so leaving the field untouched keeps a rename that sync brought meanwhile.
    property string editBase: tagName

    // Stored once per edit; an emptied or unchanged name goes back.
    function commit() {
        const text = field.text.trim()
        if (text.length > 0 && text !== card.editBase && typeof card.renameHandler === "function") {
            card.editBase = text
            card.renameHandler(card.tagId, text)
        } else {
            field.text = card.tagName
            card.editBase = card.tagName
        }
    }

    contentPadding: 8
    onTagNameChanged: if (!field.activeFocus) { field.text = tagName; editBase = tagName }

    Row {
        width: parent ? parent.width : 0
        spacing: 8
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            radius: 5
            color: card.rowData ? card.rowData.color : "transparent"
        }
        VaskInlineTextField {
            id: field
            objectName: "tag-manager-name-" + card.tagId
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 10 - remove.width - 16
            text: card.tagName
            // Leaving the field commits: Enter only leaves it, so one edit is stored once.
            onAccepted: { focus = false; if (activeFocus) card.commit() }
            onActiveFocusChanged: {
                if (activeFocus)
                    card.editBase = text.trim()
                else
                    card.commit()
            }
            Accessible.role: Accessible.EditableText
            Accessible.name: "Tag name"
        }
        VaskIconButton {
            id: remove
            objectName: "tag-manager-delete-" + card.tagId
            anchors.verticalCenter: parent.verticalCenter
            icon: "delete_outline"
            tooltip: "Delete tag"
            size: 36
            foregroundColor: Theme.error
            pressHandler: () => { if (typeof card.deleteHandler === "function") card.deleteHandler(card.tagId, card.tagName) }
            Accessible.role: Accessible.Button
            Accessible.name: tooltip
        }
    }
}

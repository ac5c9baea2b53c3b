import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// One catalog entry: its stored colour, its name (renamed in place), how many projects use it,
// and its delete button. The drag handle belongs to the list around it.
VaskCard {
    id: root

    property var rowData
    // Any object with a stateChanged signal (the projects list): every change redraws the row.
    property var projects: null
    readonly property string tagId: rowData ? rowData.tagId : ""
    readonly property string storedName: rowData ? rowData.name : ""
    property var renameHandler: null
    property var deleteHandler: null

    // The field shows the stored name whenever it is not being typed in.
    function resetUnlessFocused() {
        if (nameField.activeFocus)
            return
        if (nameField.text !== root.storedName)
            nameField.text = root.storedName
        root.editBase = root.storedName
    }
    // The name the field started this edit with: a commit is judged against it, never against the
    // stored name, so leaving the field untouched keeps a rename that sync brought meanwhile.
    property string editBase: storedName

    function commit() {
        const trimmed = nameField.text.trim()
        if (trimmed.length > 0 && trimmed !== root.editBase) {
            root.editBase = trimmed
            root.renameHandler(root.tagId, trimmed)
        } else {
            nameField.text = root.storedName
            root.editBase = root.storedName
        }
    }

    contentPadding: 0
    onStoredNameChanged: resetUnlessFocused()

    readonly property Connections follower: Connections {
        target: root.projects
        function onStateChanged() { root.resetUnlessFocused() }
    }

    RowLayout {
        spacing: 8
        implicitHeight: 48

        Rectangle {
            Layout.leftMargin: 16
            width: 10
            height: 10
            radius: 5
            color: root.rowData ? root.rowData.color : "transparent"
        }
        VaskInlineTextField {
            id: nameField
            objectName: "project-tag-name-" + root.tagId
            Layout.fillWidth: true
            text: root.storedName
            leftPadding: 4
            rightPadding: 4
            topPadding: 6
            bottomPadding: 6
            selectByMouse: true
            Accessible.role: Accessible.EditableText
            Accessible.name: "Tag name"
            onAccepted: focus = false
            onActiveFocusChanged: {
                if (activeFocus)
                    root.editBase = text.trim()
                else
                    root.commit()
            }
        }
        Text {
            objectName: "project-tag-usage-" + root.tagId
            text: root.rowData ? root.rowData.usageText : ""
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.onSurfaceVariant
        }
        VaskIconButton {
            objectName: "project-tag-delete-" + root.tagId
            icon: "delete_outline"
            tooltip: "Delete tag"
            foregroundColor: Theme.error
            Accessible.role: Accessible.Button
            Accessible.name: tooltip
            pressHandler: () => root.deleteHandler(root.tagId, root.storedName)
        }
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// The quick-add field: Enter adds a task (or a subtask of the task being composed under); while
// it has focus the phase and tag bars above it preset the new task.
Column {
    id: quickAdd

    required property TaskTreeNotifier tree
    readonly property bool composing: tree.composingUnderId.length > 0
    readonly property real inset: composing ? (tree.composingUnderDepth + 1) * 22 + 8 : 8
    readonly property string parentId: tree.composingUnderId

    function submit() {
        if (field.text.trim().length === 0)
            return
        const typed = field.text
        // Cleared first: a second Enter during a slow insert cannot add the same text twice.
        field.text = ""
        quickAdd.tree.addTask(typed, quickAdd.parentId)
        field.forceActiveFocus()
    }

    // The parent the composer showed last: when it went away (deleted here or by another device)
    // the composer moves up without taking the keyboard from wherever the user is typing.
    property string shownParentId: ""
    onParentIdChanged: {
        const gone = shownParentId.length > 0 && !tree.contains(shownParentId)
        shownParentId = parentId
        if (!gone)
            field.forceActiveFocus()
    }
    topPadding: 6
    bottomPadding: 6

    Row {
        visible: quickAdd.composing
        x: quickAdd.inset
        width: quickAdd.width - x - 8
        height: visible ? 24 : 0
        spacing: 6
        VaskIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "subdirectory_arrow_right"
            size: 16
            color: Theme.tovrin.muted
        }
        Text {
            objectName: "task-composer-under"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, parent.width - 22 - topLevel.width - 12)
            text: "Under " + quickAdd.tree.composingUnderKey + " · " + quickAdd.tree.composingUnderTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Theme.type.labelSmall
            color: Theme.tovrin.muted
        }
        VaskPressable {
            id: topLevel
            objectName: "task-composer-top-level"
            anchors.verticalCenter: parent.verticalCenter
            radius: 6
            accessibleName: topLevelText.text
            tapHandler: () => {
                quickAdd.tree.composeUnder()
                field.forceActiveFocus()
            }
            Text {
                id: topLevelText
                text: "Add at top level"
                textFormat: Text.PlainText
                font.family: Theme.type.labelSmall.family
                font.pixelSize: Theme.type.labelSmall.pixelSize
                font.weight: 600
                color: Theme.primary
            }
        }
    }

    ComposerBars {
        width: quickAdd.width
        tree: quickAdd.tree
        open: field.activeFocus
    }

    Item {
        width: quickAdd.width
        height: 40

        VaskIcon {
            id: plus
            objectName: "task-quick-add-icon"
            x: quickAdd.inset
            anchors.verticalCenter: parent.verticalCenter
            name: "add"
            size: 20
            color: Theme.primary
        }
        // Beside the field, which clips what it holds.
        VaskFieldFrame {
            anchors.fill: field
            anchors.margins: -6
            input: field
            plain: true
        }
        TextInput {
            id: field
            objectName: "task-quick-add-field"
            anchors.left: plus.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            clip: true
            font: Theme.type.bodyLarge
            color: Theme.onSurface
            selectByMouse: true
            activeFocusOnTab: true
            selectionColor: Qt.alpha(Theme.primary, 0.3)
            onAccepted: quickAdd.submit()
            onActiveFocusChanged: if (!activeFocus) quickAdd.tree.clearComposerTags()
            Accessible.role: Accessible.EditableText
            Accessible.name: placeholder.text

            Text {
                id: placeholder
                visible: field.text.length === 0
                anchors.verticalCenter: parent.verticalCenter
                text: quickAdd.composing ? "Add a subtask" : "Add a task"
                textFormat: Text.PlainText
                font: field.font
                color: Theme.tovrin.muted
            }
        }
    }
}

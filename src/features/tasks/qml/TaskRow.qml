import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// A task: completion button, the editable title, key, "No phase", reminder and tag badges, and buttons for
// details, a subtask, expanding its subtree and the drag handle. Indented 22 per level.
Item {
    id: row

    required property string taskId
    required property string taskTitle
    required property string taskKey
    required property int depth
    required property bool done
    required property bool unphased
    required property bool hasChildren
    required property bool expanded
    required property var tags
    // Empty: no reminder chip.
    property string reminderLabel: ""
    property bool reminderPast: false
    required property TaskTreeNotifier tree
    required property TaskDragCard dragCard
    property bool highlighted: false
    // Kept here so a commit still knows it while the row is being destroyed.
    readonly property TaskTreeNotifier treeRef: tree
    readonly property var accents: [Theme.primary, Theme.secondary, Theme.tertiary, Theme.tovrin.info, Theme.tovrin.warning]

    signal openDetails()
    signal deleteRequested()

    // The title the field started this edit with: a commit is judged against it, never against
    // the current title, so leaving the field untouched keeps a rename that sync brought meanwhile.
    property string editBase: taskTitle.trim()

    // Trimmed, non-empty and changed since the edit began: stored once; otherwise the field shows
    // the title again.
    function commit() {
        const typed = field.text.trim()
        if (typed.length > 0 && typed !== row.editBase && row.treeRef) {
            row.editBase = typed
            row.treeRef.rename(row.taskId, typed)
        } else if (typed !== row.editBase || !field.activeFocus) {
            field.text = row.taskTitle
            row.editBase = row.taskTitle.trim()
        }
    }
    // Enter ends the edit; leaving the field commits it, once.
    function finishEditing() {
        field.focus = false
        if (field.activeFocus)
            row.commit()
    }

    implicitHeight: surface.implicitHeight
    Component.onDestruction: if (field.text.trim() !== row.editBase) commit()
    // The window is closing: stored now, while the program still runs to finish the write.
    Connections {
        target: PendingEdits
        function onCommitRequested() {
            if (field.text.trim() !== row.editBase)
                row.commit()
        }
    }
    onTaskTitleChanged: if (!field.activeFocus) { field.text = row.taskTitle; row.editBase = row.taskTitle.trim() }

    Rectangle {
        id: surface
        objectName: "task-row-surface-" + row.taskId
        x: row.depth * 22
        width: row.width - x
        implicitHeight: Math.max(48, content.implicitHeight + 12)
        radius: 12
        color: row.highlighted ? Qt.alpha(Theme.primary, 0.12) : Theme.surface
        // The kit's focus ring, so the keyboard shows where it is on the row.
        border.width: 2
        border.color: activeFocus ? Theme.primary : "transparent"
        Behavior on border.color { ColorAnimation { duration: 180 } }
        activeFocusOnTab: true
        Keys.onDeletePressed: if (row.tree.writable) row.deleteRequested()
        Accessible.role: Accessible.ListItem
        Accessible.name: row.taskKey + " " + row.taskTitle

        Row {
            id: content
            x: 4
            y: 6
            width: parent.width - 8
            spacing: 4

            VaskIconButton {
                objectName: "task-completion-" + row.taskId
                size: 36
                icon: row.done ? "check_circle" : "radio_button_unchecked"
                tooltip: row.done ? "Reopen" : "Complete"
                foregroundColor: row.depth === 0 ? (row.done ? Theme.primary : Theme.onSurfaceVariant)
                                                       : row.accents[(row.depth - 1) % 5]
                pressHandler: () => row.tree.toggleDone(row.taskId)
                Accessible.role: Accessible.CheckBox
                Accessible.name: tooltip
            }

            Column {
                id: middle
                width: content.width - 36 - buttons.width - 12
                spacing: 2

                TextEdit {
                    id: field
                    objectName: "task-title-" + row.taskId
                    width: parent.width
                    // A view-only project's titles are not typed into: a refused rename would
                    // leave text on screen that was never stored.
                    readOnly: row.treeRef !== null && !row.treeRef.writable
                    topPadding: 8
                    text: row.taskTitle
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    activeFocusOnTab: true
                    font.family: Theme.type.bodyLarge.family
                    font.pixelSize: Theme.type.bodyLarge.pixelSize
                    font.strikeout: row.done
                    color: row.done ? Theme.tovrin.muted : Theme.onSurface
                    selectionColor: Qt.alpha(Theme.primary, 0.3)
                    selectedTextColor: Theme.onSurface
                    Keys.onReturnPressed: event => { event.accepted = true; row.finishEditing() }
                    Keys.onEnterPressed: event => { event.accepted = true; row.finishEditing() }
                    onActiveFocusChanged: {
                        if (activeFocus)
                            row.editBase = field.text.trim()
                        else
                            row.commit()
                    }
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "Title"

                    // Drawn just outside the text, so the border never touches a letter.
                    VaskFieldFrame {
                        z: -1
                        anchors.fill: parent
                        anchors.topMargin: field.topPadding - 4
                        anchors.bottomMargin: -4
                        anchors.leftMargin: -6
                        anchors.rightMargin: -6
                        input: field
                        plain: true
                    }
                    Text {
                        visible: field.text.length === 0
                        y: field.topPadding
                        text: "Untitled"
                        textFormat: Text.PlainText
                        font: field.font
                        color: Theme.tovrin.muted
                    }
                }

                Flow {
                    width: parent.width
                    spacing: 6
                    bottomPadding: 4

                    VaskIconButton {
                        objectName: "task-expand-" + row.taskId
                        visible: row.hasChildren
                        size: 28
                        icon: row.expanded ? "expand_less" : "expand_more"
                        tooltip: row.expanded ? "Collapse subtasks" : "Expand subtasks"
                        pressHandler: () => row.tree.toggleExpanded(row.taskId)
                        Accessible.role: Accessible.Button
                        Accessible.name: tooltip
                    }
                    Text {
                        height: 28
                        verticalAlignment: Text.AlignVCenter
                        text: row.taskKey
                        textFormat: Text.PlainText
                        font.family: "monospace"
                        font.pixelSize: 12
                        color: Theme.tovrin.muted
                    }
                    Rectangle {
                        objectName: "task-unphased-" + row.taskId
                        visible: row.unphased
                        height: 22
                        width: noPhase.implicitWidth + 14
                        radius: 11
                        color: Qt.alpha(Theme.tovrin.warning, 0.14)
                        Text {
                            id: noPhase
                            anchors.centerIn: parent
                            text: "No phase"
                            textFormat: Text.PlainText
                            font: Theme.type.labelSmall
                            color: Theme.tovrin.warning
                        }
                    }
                    Rectangle {
                        id: reminderChip
                        objectName: "task-reminder-" + row.taskId
                        readonly property string label: row.reminderLabel
                        readonly property bool muted: row.reminderPast
                        readonly property color tint: muted ? Theme.tovrin.muted : Theme.primary
                        visible: label.length > 0
                        height: 22
                        width: reminderContent.implicitWidth + 14
                        radius: 11
                        color: Qt.alpha(tint, 0.14)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Reminder " + label
                        Row {
                            id: reminderContent
                            anchors.centerIn: parent
                            spacing: 3
                            VaskIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: reminderChip.muted ? "notifications_off" : "notifications"
                                outlined: true
                                size: 13
                                color: reminderChip.tint
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: reminderChip.label
                                textFormat: Text.PlainText
                                font: Theme.type.labelSmall
                                color: reminderChip.tint
                            }
                        }
                    }
                    Repeater {
                        model: row.tags
                        Rectangle {
                            required property var modelData
                            height: 22
                            width: tagName.implicitWidth + 14
                            radius: 11
                            color: Qt.alpha(modelData.color, 0.16)
                            Text {
                                id: tagName
                                anchors.centerIn: parent
                                text: parent.modelData.name
                                textFormat: Text.PlainText
                                font: Theme.type.labelSmall
                                color: Theme.onSurface
                            }
                        }
                    }
                }
            }

            Row {
                id: buttons
                spacing: 0
                VaskIconButton {
                    objectName: "task-details-" + row.taskId
                    size: 32
                    icon: "description"
                    tooltip: "Details and files"
                    pressHandler: () => row.openDetails()
                    Accessible.role: Accessible.Button
                    Accessible.name: tooltip
                }
                VaskIconButton {
                    objectName: "task-add-subtask-" + row.taskId
                    size: 32
                    icon: "subdirectory_arrow_right"
                    tooltip: "Add subtask"
                    pressHandler: () => row.tree.toggleComposerUnder(row.taskId)
                    Accessible.role: Accessible.Button
                    Accessible.name: tooltip
                }
                Item {
                    objectName: "task-drag-handle-" + row.taskId
                    width: 32
                    height: 32
                    Accessible.role: Accessible.Button
                    Accessible.name: "Drag to nest"
                    VaskIcon {
                        anchors.centerIn: parent
                        name: "drag_indicator"
                        size: 20
                        color: Theme.tovrin.muted
                        opacity: handle.active ? 0.3 : 1
                    }
                    DragHandler {
                        id: handle
                        target: null
                        dragThreshold: 2
                        onActiveChanged: {
                            if (active)
                                row.dragCard.begin(row.taskId, row.taskKey, row.taskTitle, centroid.scenePosition)
                            else
                                row.dragCard.finish(true)
                        }
                        onCentroidChanged: if (active) row.dragCard.moveTo(centroid.scenePosition)
                        onCanceled: row.dragCard.finish(false)
                        // A row released by the list while its drag runs takes the drag with it:
                        // the release would reach no one and the list would stay frozen.
                        Component.onDestruction: if (active) row.dragCard.finish(false)
                    }
                }
            }
        }
    }
}

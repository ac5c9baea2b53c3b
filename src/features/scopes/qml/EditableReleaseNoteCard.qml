import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Scopes

// One generated entry, edited in place. Its wording is saved when the field is left, submitted
// or goes away; a removed entry saves nothing.
VaskCard {
    id: card

    property string noteId
    property string summary
    property string taskKey
    property var saveHandler: null
    property var removeHandler: null
    property bool removed: false
    // Tells the card when its new wording was refused (entryRefused(noteId)).
    property QtObject refusals: null
    readonly property alias fieldText: field.text

    function save() {
        if (removed || typeof saveHandler !== "function")
            return
        const text = field.text.trim()
        if (text.length === 0 || text === summary.trim())
            return
        saveHandler(text)
    }

    // A rebuilt entry shows its stored wording unless the user is in the field.
    onSummaryChanged: {
        if (!field.activeFocus && field.text !== summary)
            field.text = summary
    }
    Component.onCompleted: field.text = summary
    readonly property Connections refusalFollower: Connections {
        target: card.refusals
        ignoreUnknownSignals: true
        function onEntryRefused(noteId) {
            if (noteId === card.noteId)
                field.text = card.summary
        }
    }
    Component.onDestruction: save()
    // The window is closing: stored now, while the program still runs to finish the write.
    readonly property Connections closeFollower: Connections {
        target: PendingEdits
        function onCommitRequested() { card.save() }
    }

    contentPadding: 12
    level: VaskSurfaceLevel.Raised

    RowLayout {
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 2
            TextArea {
                id: field
                objectName: "release-note-entry-" + card.noteId
                Layout.fillWidth: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                inputMethodHints: Qt.ImhMultiLine
                font: Theme.type.bodyMedium
                color: Theme.onSurface
                selectionColor: Qt.alpha(Theme.primary, 0.3)
                padding: 4
                leftPadding: 0
                rightPadding: 0
                background: null
                Accessible.role: Accessible.EditableText
                Accessible.name: "Release note entry"
                onActiveFocusChanged: {
                    if (activeFocus)
                        return
                    card.save()
                    // A blanked entry is not stored; it shows its stored wording again.
                    if (text.trim().length === 0)
                        text = card.summary
                }
                Keys.onReturnPressed: event => {
                    if (event.modifiers & Qt.ShiftModifier) {
                        event.accepted = false
                        return
                    }
                    card.save()
                    field.focus = false
                }
            }
            Text {
                objectName: "release-note-task-key-" + card.noteId
                visible: card.taskKey.length > 0
                text: card.taskKey
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: Theme.onSurfaceVariant
            }
        }
        VaskIconButton {
            objectName: "release-note-remove-" + card.noteId
            Layout.alignment: Qt.AlignTop
            icon: "delete_outline"
            tooltip: "Remove"
            size: 40
            pressHandler: () => {
                card.removed = true
                if (typeof card.removeHandler === "function")
                    card.removeHandler()
                // A refused removal leaves the card editable; a removed entry is gone by then.
                Qt.callLater(() => card.removed = false)
            }
            Accessible.role: Accessible.Button
            Accessible.name: tooltip
        }
    }
}

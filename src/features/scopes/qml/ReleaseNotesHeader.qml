import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Scopes

// The top of the release notes page: the body editor, its save button and the heading of the
// generated entries (with the empty card while there are none).
ColumnLayout {
    id: header

    property ReleaseNotesScreenModel model: null

    spacing: 12

    Item { implicitHeight: 4 }

    ReleaseNoteEditor {
        objectName: "release-note-editor"
        Layout.fillWidth: true
        model: header.model
    }

    VaskButton {
        objectName: "save-release-note"
        Layout.fillWidth: true
        label: "Save release note"
        pressHandler: header.model && header.model.versionKnown ? () => header.model.saveBody() : null
        Accessible.role: Accessible.Button
        Accessible.name: label
    }

    Item { implicitHeight: 8 }

    Column {
        Layout.fillWidth: true
        spacing: 0
        SectionHeader {
            objectName: "generated-entries-header"
            width: parent.width
            rightInset: 0
            title: "Generated entries (" + (header.model ? header.model.entryCount : 0) + ")"
        }
        Text {
            width: parent.width
            text: "Drafted from completed work. Edit each entry before you export or publish it."
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }

    VaskCard {
        objectName: "release-notes-empty"
        Layout.fillWidth: true
        visible: header.model !== null && header.model.loadState === LoadState.Ready && header.model.entryCount === 0

        ColumnLayout {
            spacing: 8
            VaskIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "auto_awesome"
                size: 32
                color: Theme.onSurfaceVariant
            }
            Text {
                Layout.fillWidth: true
                text: "No generated entries yet"
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font: Theme.type.titleSmall
                color: Theme.onSurface
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                text: "Draft from completed work in this version."
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font: Theme.type.bodySmall
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
            VaskButton {
                objectName: "draft-release-notes-empty"
                Layout.alignment: Qt.AlignHCenter
                fullWidth: false
                emphasis: VaskButtonEmphasis.Secondary
                label: "Draft entries"
                pressHandler: () => header.model.draft()
                Accessible.role: Accessible.Button
                Accessible.name: label
            }
        }
    }
}

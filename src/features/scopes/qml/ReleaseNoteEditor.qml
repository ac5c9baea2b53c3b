import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Scopes

// The body of a version's release notes: written as plain markdown text, or previewed as the
// program renders it. Switching keeps the text; the preview shows what is typed, saved or not.
ColumnLayout {
    id: editor

    property ReleaseNotesScreenModel model: null
    property bool preview: false

    spacing: 10

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        Text {
            Layout.fillWidth: true
            text: "Release note"
            textFormat: Text.PlainText
            font: Theme.type.titleSmall
            color: Theme.onSurface
        }
        VaskSegmented {
            objectName: "release-note-mode"
            Layout.preferredWidth: 200
            implicitHeight: 40
            labels: ["Write", "Preview"]
            accessibleName: "Release note mode"
            selectedIndex: editor.preview ? 1 : 0
            changeHandler: index => editor.preview = index === 1
        }
    }

    VaskTextField {
        id: bodyField
        objectName: "release-note-body"
        Layout.fillWidth: true
        visible: !editor.preview
        maxLines: 10
        inputMethodHints: Qt.ImhMultiLine
        hint: "Describe this release for the people using it. What changed, and why does it matter?\n\n**New**\n- Something worth mentioning"
        text: editor.model ? editor.model.body : ""
        onTextChanged: {
            if (editor.model && editor.model.body !== text)
                editor.model.body = text
        }
    }

    // Ten lines tall from the start, and taller with a longer text (the page scrolls).
    FontMetrics {
        id: bodyMetrics
        font: Theme.type.bodyLarge
    }
    Binding {
        when: bodyField.field !== null
        target: bodyField.field
        property: "implicitHeight"
        value: bodyField.field ? Math.max(10 * bodyMetrics.height, bodyField.field.contentHeight)
                                 + bodyField.field.topPadding + bodyField.field.bottomPadding : 0
    }

    VaskCard {
        objectName: "release-note-preview"
        Layout.fillWidth: true
        visible: editor.preview
        ReleaseMarkdownView {
            markdown: editor.model ? editor.model.body : ""
            placeholder: "Nothing written yet. Switch to Write, or draft from what shipped."
        }
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Scopes

// The release notes a request was put up with.
Column {
    id: block

    property string notes

    spacing: 8

    SectionHeader { width: parent.width; title: "Release notes submitted for approval"; rightInset: 0 }
    ReleaseMarkdownView {
        objectName: "approval-release-notes"
        visible: block.notes.trim().length > 0
        width: parent.width
        markdown: block.notes
        placeholder: "Nothing to preview yet."
    }
    Text {
        objectName: "approval-release-notes-missing"
        visible: block.notes.trim().length === 0
        width: parent.width
        text: "This older request did not include release notes."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium
        color: Theme.tovrin.muted
    }
}

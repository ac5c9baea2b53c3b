import QtQuick
import Tovrin.Core
import Tovrin.Scopes

// A release note body in the notes' own small dialect: headings, bullets and paragraphs with
// bold, italic and code. The only rich text of the program, and its HTML comes only from
// ReleaseMarkdownBlocks, which escapes every character of the note.
Item {
    id: view
    property string markdown
    // Shown when the body holds no block.
    property string placeholder

    implicitWidth: 320
    implicitHeight: blocks.count === 0 ? placeholderText.implicitHeight : column.implicitHeight

    function fontFor(kind) {
        const base = kind === "heading1" ? Theme.type.titleLarge
                   : kind === "heading2" ? Theme.type.titleMedium
                   : kind === "heading3" ? Theme.type.titleSmall
                   : Theme.type.bodyMedium
        return Qt.font({ family: base.family, pixelSize: base.pixelSize, letterSpacing: base.letterSpacing,
                         weight: kind.startsWith("heading") ? 700 : base.weight })
    }

    ReleaseMarkdownBlocks {
        id: blocks
        markdown: view.markdown
        codeBackground: Theme.surfaceContainerHighest
    }

    Text {
        id: placeholderText
        objectName: "release-markdown-placeholder"
        visible: blocks.count === 0
        width: view.width
        text: view.placeholder
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium
        color: Theme.onSurfaceVariant
    }

    Column {
        id: column
        visible: blocks.count > 0
        width: view.width

        Repeater {
            model: blocks

            delegate: Column {
                id: block
                required property int index
                required property string kind
                required property string html
                readonly property color ink: kind === "heading3" ? Theme.onSurfaceVariant : Theme.onSurface

                width: column.width
                topPadding: index === 0 ? 0 : kind.startsWith("heading") ? 12 : kind === "bullet" ? 2 : 8

                Text {
                    objectName: "release-markdown-block-" + block.index
                    visible: block.kind !== "bullet"
                    width: block.width
                    text: visible ? block.html : ""
                    textFormat: Text.RichText
                    wrapMode: Text.Wrap
                    font: view.fontFor(block.kind)
                    color: block.ink
                }

                Row {
                    visible: block.kind === "bullet"
                    width: block.width
                    spacing: 8

                    Text {
                        id: dot
                        text: "•"
                        textFormat: Text.PlainText
                        lineHeight: 1.4
                        font: Theme.type.bodyMedium
                        color: block.ink
                    }
                    Text {
                        objectName: "release-markdown-bullet-" + block.index
                        width: block.width - dot.width - 8
                        text: parent.visible ? block.html : ""
                        textFormat: Text.RichText
                        wrapMode: Text.Wrap
                        font: Theme.type.bodyMedium
                        color: block.ink
                    }
                }
            }
        }
    }
}

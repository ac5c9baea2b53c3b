import QtQuick
import Tovrin.Core

// One step of a request: its mark joined to the next step's, its name, description and who
// approved it. The state is the server's.
Item {
    id: row

    // {name, description, state: "done" | "current" | "waiting", approvedBy}
    property var step: ({})
    property bool isLast: false
    readonly property color tone: step.state === "done" ? Theme.tovrin.success
                                : step.state === "current" ? Theme.primary
                                : Theme.tovrin.muted

    implicitHeight: Math.max(texts.implicitHeight + (isLast ? 0 : 16), 28)

    VaskIcon {
        id: mark
        x: 0
        y: 0
        name: row.step.state === "done" ? "check_circle" : "radio_button_unchecked"
        size: 22
        color: row.tone
    }
    Rectangle {
        visible: !row.isLast
        x: mark.x + mark.width / 2 - 1
        y: mark.height + 2
        width: 2
        height: row.height - mark.height - 4
        color: row.tone
        opacity: 0.25
    }
    Column {
        id: texts
        x: mark.width + 12
        width: row.width - x
        spacing: 2
        Text {
            width: parent.width
            text: row.step.name || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.type.bodyLarge.family
            font.pixelSize: Theme.type.bodyLarge.pixelSize
            font.weight: Font.Bold
            color: row.step.state === "waiting" ? Theme.tovrin.muted : Theme.onSurface
        }
        Text {
            visible: text.length > 0
            width: parent.width
            text: row.step.description || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall
            color: Theme.tovrin.muted
        }
        Text {
            visible: text.length > 0
            width: parent.width
            text: row.step.approvedBy || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall
            color: Theme.tovrin.success
        }
    }
}

import QtQuick
import Tovrin.Core

// One recorded decision: who, which way and when, and the reason under it.
Row {
    id: row

    // {line, reason, rejected}
    property var decision: ({})

    spacing: 12

    VaskIcon {
        name: row.decision.rejected ? "cancel" : "check_circle"
        size: 20
        color: row.decision.rejected ? Theme.error : Theme.tovrin.success
    }
    Column {
        width: row.width - 32
        spacing: 2
        Text {
            width: parent.width
            text: row.decision.line || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.onSurface
        }
        Text {
            visible: text.length > 0
            width: parent.width
            text: row.decision.reason || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodySmall
            color: Theme.onSurfaceVariant
        }
    }
}

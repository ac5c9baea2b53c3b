import QtQuick
import Tovrin.Core

// A titled raised card of search results, one row per entry with thin dividers between rows.
Column {
    id: root
    property string title
    property alias model: rows.model
    property alias delegate: rows.delegate
    spacing: 8

    Text {
        text: root.title
        textFormat: Text.PlainText
        font: Theme.type.titleSmall
        color: Theme.onSurfaceVariant
    }
    VaskSurface {
        width: root.width
        padding: 4
        radius: 20
        Column {
            Repeater { id: rows }
        }
    }
}

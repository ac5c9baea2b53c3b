import QtQuick
import Tovrin.Core

// A value above a small muted label.
Column {
    property string value
    property string label
    spacing: 2
    topPadding: 8
    Text {
        text: parent.value
        textFormat: Text.PlainText
        font: Theme.type.titleLarge
        color: Theme.onSurface
    }
    Text {
        text: parent.label
        textFormat: Text.PlainText
        font: Theme.type.labelMedium
        color: Theme.tovrin.muted
    }
}

import QtQuick
import Tovrin.Core

// The line above a reorder view that says what may be dragged.
Item {
    property alias text: label.text
    implicitHeight: label.implicitHeight + 20

    Text {
        id: label
        objectName: "reorder-hint"
        width: parent.width
        y: 6
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodySmall
        color: Theme.onSurfaceVariant
    }
}

import QtQuick
import Tovrin.Core

// A section title: titleLarge across the row, 12 below.
Item {
    id: root

    property string title
    property real rightInset: 20

    implicitHeight: label.implicitHeight + 12

    Text {
        id: label
        x: 1
        width: Math.max(0, root.width - 1 - root.rightInset)
        text: root.title
        textFormat: Text.PlainText
        font: Theme.type.titleLarge
        lineHeightMode: Text.FixedHeight
        lineHeight: Theme.type.titleLargeLine
        color: Theme.type.titleLargeColor
        wrapMode: Text.Wrap
    }
}

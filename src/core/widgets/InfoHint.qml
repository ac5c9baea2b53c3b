import QtQuick
import Tovrin.Core

// An inline hint: an icon badge and a wrapped sentence on a card.
SurfaceCard {
    id: root

    property string text
    property string icon

    color: Theme.surfaceContainerHigh

    Item {
        implicitHeight: Math.max(32, hintText.implicitHeight)

        GradientAvatar {
            id: badge
            icon: root.icon
            size: 32
            cornerRadius: 10
            color: Theme.primary
        }
        Text {
            id: hintText
            x: 44
            width: Math.max(0, parent.width - 44)
            text: root.text
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            lineHeightMode: Text.FixedHeight
            lineHeight: Theme.type.bodySmallLine
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }
}

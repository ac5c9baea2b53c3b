import QtQuick
import Tovrin.Core

// "Packaging 2 of 5 files…" with a bar; the bar runs without a value while the total is unknown.
VaskCard {
    id: card

    property string text
    property real value: 0
    property bool known: true

    Column {
        spacing: 12

        Text {
            objectName: "export-progress-text"
            width: card.width - 2 * card.contentPadding
            text: card.text
            textFormat: Text.PlainText
            font: Theme.type.bodyMedium
            color: Theme.onSurface
            wrapMode: Text.Wrap
        }
        Rectangle {
            id: track
            objectName: "export-progress-bar"
            width: card.width - 2 * card.contentPadding
            height: 6
            radius: 3
            color: Theme.surfaceContainerHighest
            clip: true

            Accessible.role: Accessible.ProgressBar
            Accessible.name: card.text

            Rectangle {
                height: parent.height
                radius: 3
                color: Theme.primary
                width: card.known ? track.width * Math.max(0, Math.min(1, card.value)) : track.width / 3
                Behavior on width { enabled: card.known; NumberAnimation { duration: 150 } }
                NumberAnimation on x {
                    running: !card.known
                    loops: Animation.Infinite
                    from: -track.width / 3
                    to: track.width
                    duration: 1200
                }
            }
        }
    }
}

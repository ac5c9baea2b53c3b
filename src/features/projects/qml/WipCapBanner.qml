import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// Shown while more projects are active than the cap allows.
VaskCard {
    id: root

    property int activeCount: 0
    property int cap: 3

    objectName: "wip-cap-banner"
    level: VaskSurfaceLevel.Floating
    contentPadding: 16

    RowLayout {
        spacing: 12
        VaskIcon {
            Layout.alignment: Qt.AlignTop
            name: "warning_amber"
            size: 22
            color: Theme.tovrin.warning
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "wip-cap-banner-title"
                Layout.fillWidth: true
                text: root.activeCount + " active, " + (root.activeCount - root.cap) + " over your cap"
                textFormat: Text.PlainText
                font: Theme.type.titleSmall
                color: Theme.onSurface
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                text: "Park what you are not working on this week. Parked projects keep everything — they just stop competing."
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }
    }
}

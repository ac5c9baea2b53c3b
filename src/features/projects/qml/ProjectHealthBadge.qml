import QtQuick
import Tovrin.Core

// A pill with the health's icon and word, both in the health's colour.
Rectangle {
    id: root

    property string health: "moving"
    readonly property var look: ({
        moving: { word: "Moving", icon: "trending_up", color: "#FF10B981" },
        slowing: { word: "Slowing", icon: "trending_flat", color: "#FFF59E0B" },
        stalled: { word: "Stalled", icon: "trending_down", color: "#FFF43F5E" },
        resting: { word: "Resting", icon: "bedtime", color: "" }
    })[health] || { word: "", icon: "", color: "" }
    readonly property color tone: look.color.length > 0 ? look.color : Theme.onSurfaceVariant

    objectName: "project-health-" + health
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 24
    radius: 12
    color: Qt.alpha(tone, 0.12)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        VaskIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.look.icon
            size: 14
            color: root.tone
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.look.word
            textFormat: Text.PlainText
            font: Theme.type.labelSmall
            color: root.tone
        }
    }
}

import QtQuick
import Tovrin.Core

// Shown on the very first frame, before any boot step runs.
Rectangle {
    objectName: "startup-canvas"
    color: Theme.canvas

    Column {
        anchors.centerIn: parent
        spacing: 0

        Image {
            objectName: "startup-logo"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 112
            height: 112
            source: "qrc:/assets/pngs/launch_logo.png"
            sourceSize: Qt.size(336, 336)
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
        Item { width: 1; height: 20 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Tovrin"
            font.family: Theme.type.headlineMedium.family
            font.pixelSize: Theme.type.headlineMedium.pixelSize
            font.letterSpacing: Theme.type.headlineMedium.letterSpacing
            font.weight: Font.Bold
            color: Theme.onSurface
        }
        Item { width: 1; height: 24 }
        VaskSpinner {
            objectName: "startup-progress"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            strokeWidth: 3
            duration: 1100
            color: Theme.primary
        }
        Item { width: 1; height: 12 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Starting\u2026"
            font: Theme.type.bodyMedium
            color: Theme.onSurfaceVariant
        }
    }
}

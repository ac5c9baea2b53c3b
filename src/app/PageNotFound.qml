import QtQuick
import Tovrin.Core

// What the router shows for a location that matches no route.
Rectangle {
    id: page
    property Router router: null
    property string location

    objectName: "page-not-found"
    color: Theme.surface

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 480)
        spacing: 12

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Page not found"
            font.family: Theme.type.headlineSmall.family
            font.pixelSize: Theme.type.headlineSmall.pixelSize
            font.weight: Font.Bold
            color: Theme.onSurface
        }
        Text {
            objectName: "page-not-found-location"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Nothing in Tovrin lives at " + page.location
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            font: Theme.type.bodyMedium
            color: Theme.onSurfaceVariant
        }
        Item { width: 1; height: 4 }
        VaskButton {
            objectName: "page-not-found-home"
            anchors.horizontalCenter: parent.horizontalCenter
            fullWidth: false
            label: "Go to Home"
            pressHandler: () => page.router.go("/")
        }
    }
}

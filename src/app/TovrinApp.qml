import QtQuick
import Tovrin.Core
import Tovrin.App

// The application root. The navigation shell takes this place as it lands.
Rectangle {
    id: app
    property AppScope scope

    objectName: "tovrin-app"
    color: Theme.surface

    Text {
        anchors.centerIn: parent
        text: "Tovrin"
        font: Theme.type.displaySmall
        color: Theme.onSurface
    }
}

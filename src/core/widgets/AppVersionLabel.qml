import QtQuick
import Tovrin.Core

// "Tovrin <version>" at the foot of the settings screen, from the program's version text
// ("1.4.0+52"); while that is unknown the label takes no space.
Rectangle {
    id: root

    property string version: AppVersion.text

    visible: version.length > 0
    implicitHeight: visible ? label.implicitHeight : 0
    implicitWidth: visible ? label.implicitWidth : 0
    color: Theme.surface

    Text {
        id: label
        anchors.centerIn: parent
        text: "Tovrin " + root.version
        textFormat: Text.PlainText
        font: Theme.identifier(11)
        color: Theme.onSurfaceVariant
    }
}

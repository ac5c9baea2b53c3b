import QtQuick
import Tovrin.Core

// An icon badge: a rounded square of one flat colour with a white icon at 0.46 of its size.
Rectangle {
    id: root

    property string icon
    property real size: 40
    property real cornerRadius: 12

    implicitWidth: size
    implicitHeight: size
    radius: cornerRadius
    color: Theme.primary

    VaskIcon {
        anchors.centerIn: parent
        name: root.icon
        size: root.size * 0.46
        color: "white"
    }
}

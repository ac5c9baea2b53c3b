import QtQuick
import QtQuick.Controls

// The smallest Qt Quick Controls window: what any Qt Quick program pays before its own content.
ApplicationWindow {
    width: 1280
    height: 720
    visible: true
    title: "Bare window"

    Label {
        anchors.centerIn: parent
        text: "Hello"
    }
}

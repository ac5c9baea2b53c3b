import QtQuick
import Tovrin.Core
import Tovrin.App

// The bottom bar of narrow windows: equal cells and an indicator that slides to the current tab.
Rectangle {
    id: bar

    property var destinations: []
    property int currentIndex: 0
    signal tap(int index)

    // Follows currentIndex; slides over 320 ms, but stands at the index on the first build.
    property real indicator: currentIndex
    property bool settled: false
    readonly property real cellWidth: destinations.length > 0 ? width / destinations.length : 0

    objectName: "docked-bottom-navigation"
    height: 64
    color: Theme.surface

    Behavior on indicator {
        enabled: bar.settled
        NumberAnimation { duration: 320; easing.type: Easing.OutCubic }
    }
    Component.onCompleted: settled = true

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.outlineVariant
    }

    Row {
        anchors.fill: parent
        Repeater {
            model: bar.destinations
            DockedNavDestination {
                required property int index
                required property var modelData
                objectName: "docked-nav-item-" + index
                width: bar.cellWidth
                height: bar.height
                label: modelData.label
                icon: modelData.icon
                selectedIcon: modelData.selectedIcon
                selection: Math.max(0, Math.min(1, 1 - Math.abs(index - bar.indicator)))
                onTapped: bar.tap(index)
            }
        }
    }

    // 30 by 3 in primary, bottom corners rounded and top corners square, glowing in primary.
    // The glow needs a hardware scene graph; the software one draws the bar alone.
    Item {
        id: indicator
        objectName: "docked-nav-indicator"
        y: 0
        x: bar.indicator * bar.cellWidth + (bar.cellWidth - width) / 2
        width: 30
        height: 3

        ShaderEffect {
            x: -spread
            y: -spread
            width: parent.width + 2 * spread
            height: parent.height + 2 * spread
            visible: indicator.GraphicsInfo.api !== GraphicsInfo.Software
            readonly property size itemSize: Qt.size(width, height)
            readonly property real spread: 9
            readonly property real radius: 1.5
            readonly property color color: Qt.alpha(Theme.primary, 0.32)
            fragmentShader: "qrc:/shaders/glow.frag.qsb"
        }
        Item {
            id: shape
            anchors.fill: parent
            Rectangle {
                anchors.fill: parent
                radius: 1.5
                color: Theme.primary
            }
            Rectangle {
                width: parent.width
                height: 1.5
                color: Theme.primary
            }
        }
    }
}

import QtQuick
import Tovrin.Core

// The refresh icon button of a page header. Without an action of its own it runs a sync and says
// "Synced" on success; while a sync runs it is dimmed and inert.
Item {
    id: root

    required property SyncRefresh refresher
    property string tooltip: "Refresh"
    // An action of the screen's own (no sync toasts then); null for the sync.
    property var action: null

    objectName: "desktop-refresh-button"
    implicitWidth: 44
    implicitHeight: 44
    enabled: !root.refresher.syncing
    opacity: enabled ? 1 : 0.4

    Accessible.role: Accessible.Button
    Accessible.name: root.tooltip

    function press() {
        if (!root.enabled)
            return
        if (root.action)
            root.action()
        else
            root.refresher.refresh(true)
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: mouse.containsMouse ? Qt.tint(Theme.surfaceContainerHigh, Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.05))
                                   : Theme.surfaceContainerHigh
        border.color: root.activeFocus ? Theme.primary : "transparent"
        border.width: 2
        scale: mouse.pressed ? 0.97 : 1

        Text {
            anchors.centerIn: parent
            text: "refresh"
            font.family: "Material Icons"
            font.pixelSize: 22
            color: Theme.onSurface
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.press()
    }
    Keys.onReturnPressed: root.press()
    Keys.onSpacePressed: root.press()
    activeFocusOnTab: true

    VaskToolTip {
        visible: mouse.containsMouse && text.length > 0
        delay: 320
        text: root.tooltip
    }
}

import QtQuick
import Tovrin.Core

// One row of the settings card. A locked row is dimmed, carries a lock icon, and answers a tap
// or a key press with `lockedHandler` (the view-only toast); it stays reachable by keyboard, and
// its spoken name says why it is locked (`lockMessage`).
Item {
    id: row

    property string title
    property string subtitle
    property bool locked: false
    property string lockMessage
    property var tapHandler: null
    property var lockedHandler: null

    implicitHeight: tile.implicitHeight

    VaskListTile {
        id: tile
        anchors.left: parent.left
        anchors.right: parent.right
        opacity: row.locked ? 0.45 : 1
        title: row.title
        subtitle: row.subtitle
        tapHandler: row.locked ? row.lockedHandler : row.tapHandler
        accessibleName: row.locked && row.lockMessage.length > 0 ? row.title + ", locked: " + row.lockMessage : row.title
        trailing: VaskIcon {
            name: row.locked ? "lock" : "chevron_right"
            size: 18
            color: Theme.onSurfaceVariant
        }
        Accessible.role: Accessible.Button
        Accessible.name: accessibleName
    }
    MouseArea {
        objectName: row.objectName.length > 0 ? row.objectName + "-locked" : ""
        anchors.fill: parent
        visible: row.locked
        onClicked: if (typeof row.lockedHandler === "function") row.lockedHandler()
    }
}

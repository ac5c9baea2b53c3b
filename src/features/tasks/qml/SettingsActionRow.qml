import QtQuick
import Tovrin.Core

// One row of the settings card. A locked row is dimmed, takes no input of its own, carries a
// lock icon, and answers a tap with `lockedHandler` (the view-only toast).
Item {
    id: row

    property string title
    property string subtitle
    property bool locked: false
    property var tapHandler: null
    property var lockedHandler: null

    implicitHeight: tile.implicitHeight

    VaskListTile {
        id: tile
        anchors.left: parent.left
        anchors.right: parent.right
        opacity: row.locked ? 0.45 : 1
        enabled: !row.locked
        title: row.title
        subtitle: row.subtitle
        tapHandler: row.tapHandler
        trailing: VaskIcon {
            name: row.locked ? "lock" : "chevron_right"
            size: 18
            color: Theme.onSurfaceVariant
        }
        Accessible.role: Accessible.Button
        Accessible.name: row.title
    }
    MouseArea {
        objectName: row.objectName.length > 0 ? row.objectName + "-locked" : ""
        anchors.fill: parent
        visible: row.locked
        onClicked: if (typeof row.lockedHandler === "function") row.lockedHandler()
    }
}

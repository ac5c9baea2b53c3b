import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// The card that follows the pointer while a task is dragged by its handle; the rows and the
// top-level zone take it as a drop.
Rectangle {
    id: card

    required property TaskTreeNotifier tree
    // Where the card moves and stays inside.
    required property Item area
    property string taskId
    property bool active: false
    // The pointer, in the area's coordinates.
    property real pointerX: 0
    property real pointerY: 0

    function begin(id, key, title, scenePoint) {
        card.taskId = id
        label.text = key + "  " + title
        card.moveTo(scenePoint)
        card.active = true
        card.tree.beginDragging(id)
    }
    function moveTo(scenePoint) {
        const p = card.area.mapFromItem(null, scenePoint.x, scenePoint.y)
        card.pointerX = p.x
        card.pointerY = p.y
        // max over min: a short area gives an empty range, and the card then keeps its top.
        card.x = Math.max(16, Math.min(p.x - card.width / 2, card.area.width - card.width - 16))
        card.y = Math.max(8, Math.min(p.y - 36, card.area.height - card.height - 8))
    }
    // Rows can move under a card held still (the list scrolls itself, a synced task arrives, a
    // completed row collapses), and the drag only looks for the row under the pointer when the
    // card moves: it moves by a hair and back (the pointer's point stays), so the row under the
    // pointer is the one that shows the drop, and takes it.
    function retarget() {
        if (!card.active)
            return
        card.x += 0.25
        card.x -= 0.25
    }
    function finish(dropped) {
        if (!card.active)
            return
        if (dropped) {
            card.retarget()
            card.Drag.drop()
        }
        card.active = false
        card.tree.endDragging()
    }

    objectName: "task-drag-card"
    visible: active
    z: 100
    width: Math.max(0, Math.min(area.width - 32, 320))
    height: 72
    radius: 16
    opacity: 0.9
    color: Theme.surfaceContainerHigh
    border.color: Theme.outline
    Drag.active: active
    Drag.keys: ["tovrin-task"]
    // Targets follow the pointer, also where the card is held inside the area.
    Drag.hotSpot.x: pointerX - x
    Drag.hotSpot.y: pointerY - y

    Text {
        id: label
        anchors.fill: parent
        anchors.margins: 14
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font: Theme.type.bodyMedium
        color: Theme.onSurface
    }
}

import QtQuick

// Measures the bar it wraps after each layout and publishes its rounded height, outside the
// frame, when it differs from the held value by at least 1.
Item {
    id: box

    property real held: 0
    signal publish(real height)

    default property alias content: holder.data
    property size lastSize: Qt.size(0, 0)

    implicitHeight: holder.childrenRect.height
    height: implicitHeight

    function measure() {
        const child = holder.children.length > 0 ? holder.children[0] : null
        const size = child ? Qt.size(child.width, child.height) : Qt.size(0, 0)
        if (size.width === box.lastSize.width && size.height === box.lastSize.height)
            return
        box.lastSize = size
        publishLater.rounded = Math.round(size.height)
        publishLater.restart()
    }

    // A zero-delay task: the held value changes after the frame, and never once the box is gone.
    Timer {
        id: publishLater
        property real rounded: 0
        interval: 0
        onTriggered: {
            if (isNaN(box.held) || isNaN(rounded) || Math.abs(rounded - box.held) >= 1)
                box.publish(rounded)
        }
    }

    Item {
        id: holder
        width: parent.width
        height: childrenRect.height
        onChildrenRectChanged: box.measure()
    }
    Component.onCompleted: measure()
}

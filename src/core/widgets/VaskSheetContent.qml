import QtQuick
import Tovrin.Core

// Frame of the compact sheet: a surface with rounded top corners, a drag handle that pulls the
// sheet away, and the sheet kept clear of the system's bottom inset and of `footInset`.
Item {
    id: root

    // Kept free at the sheet's foot, below its content and footer.
    property real footInset: 0
    readonly property alias holder: holderItem
    readonly property bool dragging: drag.active

    signal dragged(real dy)
    signal dragReleased()

    Rectangle {
        objectName: "vask-sheet"
        anchors.fill: parent
        // The bottom corners lie below the window edge, so only the top ones show.
        anchors.bottomMargin: -radius
        color: Theme.surface
        radius: Theme.components.bottomSheetTopRadius
    }

    Item {
        id: handleArea
        objectName: "vask-sheet-drag-handle"
        width: parent.width
        height: 20
        z: 1

        Rectangle {
            anchors.centerIn: parent
            width: 36
            height: 4
            radius: 2
            color: Theme.outlineVariant
        }

        DragHandler {
            id: drag
            target: null
            xAxis.enabled: false
            property real lastY: 0
            onActiveChanged: {
                if (active)
                    lastY = centroid.scenePosition.y
                else
                    root.dragReleased()
            }
            onCentroidChanged: {
                if (!active)
                    return
                root.dragged(centroid.scenePosition.y - lastY)
                lastY = centroid.scenePosition.y
            }
        }
    }

    SystemBottomInset {
        anchors.fill: parent
        anchors.topMargin: 12
        extra: root.footInset
        child: Item {
            id: holderItem
        }
    }
}

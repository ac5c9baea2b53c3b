import QtQuick
import Tovrin.Core
import Tovrin.Scopes

// One task of the phase task picker; a tap picks or unpicks it.
VaskCard {
    id: row

    required property string taskId
    required property string title
    required property string key
    required property bool done
    required property bool selected
    required property var phaseLabel
    required property bool inThisPhase

    signal toggled(string taskId)

    objectName: "phase-task-" + taskId
    level: VaskSurfaceLevel.Raised
    contentPadding: 0
    cardRadius: 16
    borderColor: selected ? Theme.primary : undefined

    // The tile takes the taps: a control inside the card would keep them from the card.
    Column {
        width: row.width
        bottomPadding: chip.visible ? 10 : 0

        VaskListTile {
            objectName: "phase-task-tile-" + row.taskId
            width: parent.width
            tapHandler: () => row.toggled(row.taskId)
            accessibleSelectable: true
            accessibleSelected: row.selected
            title: row.title.length > 0 ? row.title : "Untitled"
            titleColor: row.done ? Theme.onSurfaceVariant : Theme.onSurface
            titleFont: Qt.font({ family: Theme.type.bodyLarge.family, pixelSize: Theme.type.bodyLarge.pixelSize,
                                 strikeout: row.done })
            subtitle: row.key + (row.done ? " · Done" : "")
            leading: VaskIcon {
                name: row.selected ? "check_circle" : "radio_button_unchecked"
                size: 22
                color: row.selected ? Theme.primary : Theme.onSurfaceVariant
            }
        }
        // The phase the task sits in now.
        InfoChip {
            id: chip
            objectName: "phase-location-" + row.taskId
            x: 66
            visible: row.phaseLabel !== undefined && row.phaseLabel !== null
            width: Math.min(implicitWidth, parent.width - x - 12)
            label: visible ? row.phaseLabel : ""
            icon: "flag"
            chipColor: row.inThisPhase ? Theme.primary : Theme.tertiary
        }
    }
}

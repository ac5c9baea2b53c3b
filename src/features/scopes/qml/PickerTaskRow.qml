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
    VaskListTile {
        objectName: "phase-task-tile-" + row.taskId
        width: row.width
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
        trailing: InfoChip {
            objectName: "phase-location-" + row.taskId
            visible: row.phaseLabel !== undefined && row.phaseLabel !== null
            label: visible ? row.phaseLabel : ""
            icon: "flag"
            chipColor: row.inThisPhase ? Theme.primary : Theme.tertiary
        }
    }
}

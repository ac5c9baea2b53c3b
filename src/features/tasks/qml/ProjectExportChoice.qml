import QtQuick
import Tovrin.Core

// One export choice: a title and what it would export; disabled when nothing would.
VaskListTile {
    id: tile

    property string phaseId
    property bool choiceEnabled: true
    signal chosen(string phaseId, Item origin)

    opacity: choiceEnabled ? 1 : 0.4
    tapHandler: choiceEnabled ? function() { tile.chosen(tile.phaseId, tile) } : null
    trailing: VaskIcon {
        name: "chevron_right"
        size: 20
        color: Theme.onSurfaceVariant
        visible: tile.choiceEnabled
    }

    Accessible.role: Accessible.Button
    Accessible.name: title + ", " + subtitle
    Accessible.onPressAction: if (choiceEnabled) tile.chosen(tile.phaseId, tile)
}

import QtQuick
import Tovrin.Core

// The place of a card that another feature draws (see DashboardState's cards): empty and of no
// height while no component is offered.
Item {
    id: slot

    property url source
    property Router router: null
    // Space under the card, added to the column's spacing (negative to tighten it).
    property real bottomGap: 0

    readonly property bool hasCard: loader.status === Loader.Ready && loader.item !== null

    visible: hasCard
    // A card that hides itself (nothing to show) leaves the slot at no height, which the column
    // skips along with its spacing.
    height: hasCard && loader.item.height > 0 ? loader.item.height + slot.bottomGap : 0

    Loader {
        id: loader
        width: parent.width
        active: slot.source.toString().length > 0
        source: slot.source
        onLoaded: {
            if (item.router !== undefined)
                item.router = Qt.binding(() => slot.router)
            item.width = Qt.binding(() => loader.width)
        }
    }
}

import QtQuick
import Tovrin.Core

// Two panes side by side, top-aligned, in expanded windows; stacked otherwise. The size class
// is the window's, not that of the space given to the split view.
Item {
    id: root

    property Item primary
    property Item secondary
    property real primaryFlex: 1
    property real secondaryFlex: 1
    property real gap: 20

    readonly property bool sideBySide: VaskLayoutSize.of(Window.width) === VaskLayoutSize.Expanded
    readonly property real primaryWidth: sideBySide
        ? Math.max(0, (width - gap) * primaryFlex / (primaryFlex + secondaryFlex)) : width
    readonly property real secondaryWidth: sideBySide ? Math.max(0, width - gap - primaryWidth) : width
    readonly property real primaryHeight: primary ? primary.height : 0
    readonly property real secondaryHeight: secondary ? secondary.height : 0

    implicitHeight: sideBySide ? Math.max(primaryHeight, secondaryHeight) : primaryHeight + gap + secondaryHeight

    function place() {
        if (primary) {
            primary.parent = root
            primary.x = 0
            primary.y = 0
            primary.width = Qt.binding(() => root.primaryWidth)
        }
        if (secondary) {
            secondary.parent = root
            secondary.x = Qt.binding(() => root.sideBySide ? root.primaryWidth + root.gap : 0)
            secondary.y = Qt.binding(() => root.sideBySide ? 0 : root.primaryHeight + root.gap)
            secondary.width = Qt.binding(() => root.secondaryWidth)
        }
        // Tab follows the order of children, and the panes may arrive in either order: the
        // second pane is parented again so that it comes after the first.
        if (primary && secondary && root.children[0] === secondary) {
            secondary.parent = null
            secondary.parent = root
        }
    }
    onPrimaryChanged: place()
    onSecondaryChanged: place()
    Component.onCompleted: place()
}

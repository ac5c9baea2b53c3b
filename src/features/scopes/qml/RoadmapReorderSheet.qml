import QtQuick
import Tovrin.Core

// Which order to change: closes with "scopes" or "phases", or is dismissed.
VaskSheetLayout {
    id: sheet

    objectName: "roadmap-reorder-sheet"
    title: "Choose what to reorder"
    subtitle: "Scope order and phase order are independent."

    VaskListTile {
        objectName: "roadmap-reorder-scopes"
        width: parent.width
        title: "Scopes"
        subtitle: "Move complete scopes in the roadmap"
        leading: VaskIcon { name: "reorder"; size: 22; color: Theme.onSurfaceVariant }
        tapHandler: () => VaskSheet.close(sheet, "scopes")
    }
    VaskListTile {
        objectName: "roadmap-reorder-phases"
        width: parent.width
        title: "Phases"
        subtitle: "Reorder phases inside each scope"
        leading: VaskIcon { name: "low_priority"; size: 22; color: Theme.onSurfaceVariant }
        tapHandler: () => VaskSheet.close(sheet, "phases")
    }
}

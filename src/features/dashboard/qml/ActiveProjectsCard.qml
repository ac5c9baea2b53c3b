import QtQuick
import Tovrin.Core
import Tovrin.Dashboard

// The active projects in list order, one row each with its open work, health and done share.
VaskCard {
    id: card
    objectName: "dashboard-active-card"

    required property DashboardState home
    // (projectId)
    property var openAction: null
    // (projectId, projectName)
    property var releasesAction: null

    // The rows show once the list is read, also when their counts or health failed: the load
    // state above them names what failed.
    readonly property bool ready: home.activeRowsShown

    contentPadding: ready && rows.count > 0 && !load.visible ? 6 : 18

    Column {
        width: parent ? parent.width : 0
        spacing: load.visible && card.ready ? 8 : 0

        VaskLoadState {
            id: load
            objectName: "dashboard-active-load"
            width: parent.width
            compact: true
            load: card.home.projectsLoad
            errorTitle: card.home.projectsFailure
            retryHandler: () => card.home.retryProjects()
        }
        Text {
            id: empty
            objectName: "dashboard-active-empty"
            visible: card.ready && rows.count === 0
            width: parent.width
            text: "No active projects yet. Open Projects to start one."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.onSurfaceVariant
        }
        Column {
            id: list
            visible: card.ready && rows.count > 0
            width: parent.width
            Repeater {
                id: rows
                model: card.home.activeProjects
                ProjectRow {
                    required property int index
                    width: list.width
                    divider: index < rows.count - 1
                    openAction: card.openAction
                    releasesAction: card.releasesAction
                }
            }
        }
    }
}

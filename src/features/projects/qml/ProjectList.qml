import QtQuick
import Tovrin.Core
import Tovrin.Projects

// The working list: the status filter, the cap banner and the status groups, always scrollable
// so that pulling down at the top refreshes. Only the rows in view are built.
Item {
    id: root

    required property ProjectsNotifier projects
    property SyncRefresh refresher: null
    property var openHandler: null
    property var actionsHandler: null
    readonly property int columns: VaskLayoutSize.of(Window.width) === VaskLayoutSize.Expanded ? 2 : 1

    objectName: "project-list"

    Binding {
        target: root.projects
        property: "columns"
        value: root.columns
    }

    Loader {
        anchors.fill: parent
        sourceComponent: root.refresher !== null ? refreshable : plain
    }
    Component {
        id: refreshable
        PullToRefresh {
            refresher: root.refresher
            flickable: list
            ProjectListView { id: list; anchors.fill: parent }
        }
    }
    Component {
        id: plain
        ProjectListView {}
    }

    component ProjectListView: ListView {
        id: list
        objectName: "project-list-scroll"
        // Scrolled rows stay inside the list: the filters above it stay in view and take presses.
        clip: true
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragAndOvershootBounds
        bottomMargin: 24
        model: root.projects.projectRows

        header: Component {
            VaskConstrainedContent {
                width: list.width
                contentWidth: VaskContentWidth.Grid
                child: Column {
                    spacing: 12
                    topPadding: 4
                    bottomPadding: 4
                    ProjectStatusFilterRow {
                        x: 20
                        width: parent.width - 40
                        projects: root.projects
                    }
                    // Counts, health and tags that could not be read are not zeros or no tags. It
                    // names only what failed.
                    VaskLoadState {
                        objectName: "project-details-load"
                        x: 20
                        width: parent.width - 40
                        compact: true
                        load: root.projects.detailsFailure.length > 0 ? LoadState.Failed : LoadState.Ready
                        errorTitle: root.projects.detailsFailure
                        retryHandler: () => root.projects.retry()
                    }
                    WipCapBanner {
                        x: 20
                        width: parent.width - 40
                        visible: root.projects.isOverWipCap
                        activeCount: root.projects.activeCount
                        cap: root.projects.wipCap
                    }
                }
            }
        }
        delegate: Component {
            VaskConstrainedContent {
                id: cell
                required property string kind
                required property string title
                required property string groupKey
                required property var cards
                width: list.width
                contentWidth: VaskContentWidth.Grid
                child: Item {
                    implicitHeight: row.implicitHeight
                    ProjectListRow {
                        id: row
                        x: 20
                        width: parent.width - 40
                        kind: cell.kind
                        title: cell.title
                        groupKey: cell.groupKey
                        cards: cell.cards
                        columns: root.columns
                        openHandler: root.openHandler
                        actionsHandler: root.actionsHandler
                    }
                }
            }
        }
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Teams

// "Releases": every request of one project, newest as the server lists them.
Rectangle {
    id: root
    objectName: "project-releases-screen"

    property Router router: null
    property string projectId
    readonly property ProjectReleasesNotifier releases: view.notifier
    readonly property bool loading: releases === null || releases.isLoading
    readonly property bool failed: releases !== null && releases.loadState === LoadState.Failed

    color: Theme.surface

    ProjectReleasesScreenState { id: view; projectId: root.projectId }

    function open(approvalId) {
        root.router.pushNamed("release", { id: approvalId })
    }

    VaskScaffold {
        anchors.fill: parent
        router: root.router
        title: "Releases"
        contentWidth: VaskContentWidth.Working
        actions: [
            VaskIconButton {
                objectName: "refresh-releases"
                icon: "refresh"
                tooltip: "Refresh"
                pressHandler: root.releases && !root.releases.isLoading ? () => root.releases.startLoad() : null
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
            },
            VaskIconButton {
                objectName: "open-approval-chain"
                icon: "account_tree"
                tooltip: "Approval steps"
                pressHandler: () => root.router.pushNamed("approval-chain", { id: root.projectId })
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
            }
        ]

        Item {
            // A failed load is said as such, never as an empty list.
            VaskLoadState {
                objectName: "releases-load"
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 480)
                load: root.releases === null ? LoadState.Loading
                    : !root.releases.isEmpty ? LoadState.Ready
                    : root.releases.isLoading ? LoadState.Loading : root.releases.loadState
                errorTitle: "Could not load the releases"
                errorMessage: root.releases ? root.releases.message : ""
                retryHandler: () => root.releases.startLoad()
            }

            EmptyState {
                objectName: "releases-empty"
                visible: !root.loading && !root.failed && root.releases.isEmpty
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 480)
                icon: "verified"
                title: "Nothing has been put up yet"
                message: "A version goes up for approval from its own screen, where its release notes are."
            }

            ListView {
                id: list
                objectName: "releases-list"
                visible: root.releases !== null && !root.releases.isEmpty
                anchors.fill: parent
                topMargin: 8
                bottomMargin: 48
                spacing: 8
                clip: true
                boundsBehavior: Flickable.DragOverBounds
                model: root.releases ? root.releases.cards : null
                // The list read before stays; a load that failed since says so above it.
                header: VaskLoadState {
                    objectName: "releases-message"
                    x: 20
                    width: list.width - 40
                    height: visible ? implicitHeight + 8 : 0
                    compact: true
                    load: root.releases && root.releases.loadState === LoadState.Failed ? LoadState.Failed : LoadState.Ready
                    errorTitle: root.releases ? root.releases.message : ""
                    retryHandler: () => root.releases.startLoad()
                }
                delegate: ReleaseApprovalCard {
                    required property string approvalId
                    required property var card
                    objectName: "release-card-" + approvalId
                    x: 20
                    width: list.width - 40
                    request: card
                    tapHandler: () => root.open(approvalId)
                }
            }

            VaskPullToRefresh {
                flickable: list
                refreshing: root.loading
                refreshHandler: () => root.releases.startLoad()
            }
        }
    }
}

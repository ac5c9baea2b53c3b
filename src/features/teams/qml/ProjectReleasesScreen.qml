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
    readonly property bool failed: releases !== null && !releases.isLoading && releases.message.length > 0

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
            VaskSpinner {
                objectName: "releases-loading"
                visible: root.loading && (root.releases === null || root.releases.isEmpty)
                anchors.centerIn: parent
                width: 32
                height: 32
                color: Theme.primary
            }

            // A failed load is said as such, never as an empty list.
            EmptyState {
                objectName: "releases-failed"
                visible: root.failed && root.releases.isEmpty
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 480)
                icon: "cloud_off"
                title: "Could not load the releases"
                message: root.releases ? root.releases.message : ""
                actionLabel: "Try again"
                actionHandler: () => root.releases.startLoad()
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
                header: InfoHint {
                    objectName: "releases-message"
                    visible: root.failed
                    x: 20
                    width: list.width - 40
                    height: visible ? implicitHeight + 8 : 0
                    icon: "cloud_off"
                    text: root.releases ? root.releases.message : ""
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

import QtQuick
import QtQuick.Templates as T
import Tovrin.Core
import Tovrin.Account
import Tovrin.Repos

// The Repositories tab: GitHub access of the account, the repositories the GitHub App may read
// and their links to projects, and the commit evidence of the selected repository's project.
// Signed out it only offers the sign-in, and nothing is asked of the bridge.
Rectangle {
    id: root
    objectName: "repos-screen"

    property Router router: null
    property SyncRefresh refresher: null

    readonly property bool expanded: VaskLayoutSize.of(Window.width) === VaskLayoutSize.Expanded
    readonly property real boxWidth: Math.min(width, VaskContentWidth.maxWidth(VaskContentWidth.Grid))

    color: Theme.surface

    function openCommit(connectionId, sha) {
        if (root.router)
            root.router.pushNamed("commit", { connection: connectionId, sha: sha })
    }
    function openBranches(connectionId) {
        VaskSheet.show(root, branchSheet, { screen: repos, connectionId: connectionId }, () => {})
    }
    function confirmUnlink(connectionId, fullName) {
        VaskDialogs.showVaskConfirm(root, "Unlink " + fullName + "?",
            "GitHub access stays installed. Tovrin will stop reading new commits for this project, while existing commit evidence remains.",
            "Unlink repository", true, confirmed => {
                if (confirmed === true)
                    repos.unlink(connectionId)
            })
    }
    function syncEverything() {
        repos.syncAll(() => {
            if (root.refresher)
                root.refresher.refresh(true)
        })
    }

    ReposScreenState { id: repos }

    Connections {
        target: repos
        function onLinkSheetWanted(fullName, currentProjectId, projects) {
            VaskSheet.show(root, linkSheet,
                           { fullName: fullName, currentProjectId: currentProjectId, projects: projects },
                           result => repos.finishLink(fullName, result === undefined ? "" : result))
        }
    }

    Component { id: linkSheet; RepoProjectLinkSheet {} }
    Component { id: branchSheet; BranchPickerSheet {} }

    ScreenHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        contentWidth: repos.signedIn ? VaskContentWidth.Grid : VaskContentWidth.Reading
        title: "Repositories"
        subtitle: "GitHub access and commit evidence."
        actions: [
            Item {
                visible: repos.signedIn && repos.syncing
                width: 44
                height: 44
                VaskSpinner {
                    objectName: "repos-syncing"
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    color: Theme.primary
                }
            },
            VaskIconButton {
                objectName: "repos-sync-all"
                visible: repos.signedIn && !repos.syncing
                icon: "refresh"
                tooltip: "Sync linked repositories"
                filled: true
                pressHandler: () => root.syncEverything()
            }
        ]
    }

    Loader {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        sourceComponent: !repos.signedIn ? (repos.accountLoad === LoadState.Ready ? signedOut : accountUnread)
                         : repos.loadState !== LoadState.Ready ? unread
                         : (root.expanded ? twoColumns : oneColumn)
    }

    // Until the linked repositories are read, no row may say "not linked".
    Component {
        id: unread
        VaskLoadState {
            objectName: "repos-load"
            load: repos.loadState
            errorTitle: "Your linked repositories could not be read"
            retryHandler: () => repos.retry()
        }
    }

    // Until the stored session has answered, nobody is known to be signed out: no sign-in is offered.
    Component {
        id: accountUnread
        AccountUnreadable {
            objectName: "repos-account-load"
            load: repos.accountLoad
            retryHandler: () => repos.readAccount()
        }
    }

    Component {
        id: signedOut
        VaskConstrainedContent {
            contentWidth: VaskContentWidth.Reading
            fillHeight: true
            EmptyState {
                objectName: "repos-signed-out"
                icon: "hub"
                title: "Sign in to connect GitHub"
                message: "GitHub integration belongs to your Tovrin account. Sign in or create an account to choose repositories and link them to projects. Local planning still works signed out."
                actionLabel: "Sign in or create an account"
                actionHandler: () => AuthFlow.open(AuthStep.SignIn)
            }
        }
    }

    // One scrolling column: access first, then the evidence.
    Component {
        id: oneColumn
        Refreshable {
            EvidenceList {
                id: list
                anchors.fill: parent
                header: Column {
                    x: (list.width - root.boxWidth) / 2 + 20
                    width: root.boxWidth - 40
                    topPadding: 8
                    spacing: 12
                    ReposAccessSection {
                        width: parent.width
                        screen: repos
                        expanded: false
                        branchAction: root.openBranches
                        unlinkAction: root.confirmUnlink
                    }
                    ReposAccessFooter {
                        width: parent.width
                        screen: repos
                        branchAction: root.openBranches
                        unlinkAction: root.confirmUnlink
                    }
                    Item { width: 1; height: 8 }
                    EvidenceHeader { width: parent.width }
                }
            }
        }
    }

    // Expanded: access and repositories on the left, evidence on the right, each scrolling.
    Component {
        id: twoColumns
        Item {
            id: columns
            readonly property real leftEdge: (width - root.boxWidth) / 2 + 20
            readonly property real paneWidth: (root.boxWidth - 40 - 41) / 2

            Refreshable {
                x: 0
                width: columns.leftEdge + columns.paneWidth + 20
                height: parent.height
                // The cards are the list's rows, so only those on screen are made.
                ListView {
                    id: accessPane
                    objectName: "repos-access-pane"
                    anchors.fill: parent
                    model: repos.repositories
                    spacing: 12
                    clip: true
                    boundsBehavior: Flickable.DragAndOvershootBounds
                    T.ScrollBar.vertical: VaskScrollBar {}
                    header: Column {
                        x: columns.leftEdge
                        width: columns.paneWidth
                        topPadding: 8
                        bottomPadding: 12
                        ReposAccessSection {
                            width: parent.width
                            screen: repos
                            expanded: true
                            branchAction: root.openBranches
                            unlinkAction: root.confirmUnlink
                        }
                    }
                    delegate: AuthorizedRepositoryDelegate {
                        x: columns.leftEdge
                        width: columns.paneWidth
                        screen: repos
                        branchAction: root.openBranches
                        unlinkAction: root.confirmUnlink
                    }
                    footer: Column {
                        x: columns.leftEdge
                        width: columns.paneWidth
                        topPadding: 12
                        bottomPadding: 96
                        ReposAccessFooter {
                            width: parent.width
                            screen: repos
                            branchAction: root.openBranches
                            unlinkAction: root.confirmUnlink
                        }
                    }
                }
            }
            Rectangle {
                x: columns.leftEdge + columns.paneWidth + 20
                width: 1
                height: parent.height
                color: Theme.outline
            }
            Refreshable {
                x: columns.leftEdge + columns.paneWidth + 21
                width: parent.width - x
                height: parent.height
                EvidenceList {
                    id: evidencePane
                    anchors.fill: parent
                    rowX: 20
                    rowWidth: columns.paneWidth
                    header: Column {
                        x: 20
                        width: columns.paneWidth
                        topPadding: 8
                        EvidenceHeader { width: parent.width }
                    }
                }
            }
        }
    }

    // Pull-to-refresh runs the account sync when the screen has one.
    component Refreshable: Item {
        id: pane
        default property Item content
        onContentChanged: if (content) { content.parent = holder; content.anchors.fill = holder }
        Item { id: holder; anchors.fill: parent }
        Loader {
            anchors.fill: parent
            active: root.refresher !== null && pane.content !== null
            sourceComponent: PullToRefresh {
                refresher: root.refresher
                flickable: pane.content
            }
        }
    }

    component EvidenceHeader: Column {
        spacing: 12
        SectionHeader {
            objectName: "repos-evidence-title"
            width: parent.width
            rightInset: 0
            title: repos.evidenceTitle
        }
        Text {
            objectName: "repos-evidence-empty"
            visible: text.length > 0
            width: parent.width
            bottomPadding: 12
            text: repos.evidenceEmptyText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.onSurfaceVariant
        }
    }

    component EvidenceList: ListView {
        id: list
        objectName: "repos-evidence-list"
        property real rowX: (width - root.boxWidth) / 2 + 20
        property real rowWidth: root.boxWidth - 40
        model: repos.evidence
        spacing: 10
        clip: true
        reuseItems: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        T.ScrollBar.vertical: VaskScrollBar {}
        footer: Item { width: 1; height: 96 }
        delegate: Item {
            id: slot
            required property int index
            required property string connectionId
            required property string sha
            required property bool isClose
            required property string subject
            required property string detail
            width: list.width
            height: row.height
            CommitLinkRow {
                id: row
                objectName: "commit-link-row-" + slot.index
                x: list.rowX
                width: list.rowWidth
                isClose: slot.isClose
                subject: slot.subject
                detail: slot.detail
                openAction: () => root.openCommit(slot.connectionId, slot.sha)
            }
        }
    }
}

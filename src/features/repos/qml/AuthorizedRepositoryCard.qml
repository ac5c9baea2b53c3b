import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Repos

// One repository the GitHub App may read, with its link: none yet, one that needs attention, or
// a healthy one with its sync, branch and unlink actions. Any linked card can be unlinked and
// moved to another branch, healthy or not. A linked card selects its evidence.
VaskCard {
    id: card

    required property ReposScreenState screen
    property string fullName
    property bool isPrivate: false
    property string accountLine
    property string connectionId
    // "none", "attention" or "healthy".
    property string linkState: "none"
    property string stateLine
    property bool reauthorize: false
    // The branch read is gone from GitHub: the main button opens the branch sheet.
    property bool pickBranch: false
    property string branch
    property bool selected: false
    // Opens the branch sheet and the unlink question (the screen owns both).
    property var branchAction: null
    property var unlinkAction: null

    readonly property bool linking: screen.linkingName === fullName
    readonly property bool hasConnection: connectionId.length > 0

    objectName: "repo-card-" + fullName
    level: selected ? VaskSurfaceLevel.Floating : VaskSurfaceLevel.Raised
    borderColor: selected ? Theme.primary : (linkState === "attention" ? Theme.tovrin.warning : undefined)
    tapHandler: hasConnection ? () => card.screen.select(card.connectionId) : null
    accessibleName: fullName
    accessibleSelectable: hasConnection
    accessibleSelected: selected

    Column {
        width: parent ? parent.width : 0
        spacing: 8

        RowLayout {
            width: parent.width
            spacing: 8
            VaskIcon {
                name: card.isPrivate ? "lock" : "book"
                outlined: true
                size: 20
                color: Theme.onSurfaceVariant
            }
            OneShotMarquee {
                Layout.fillWidth: true
                implicitHeight: 22
                text: card.fullName
                textFont: Theme.type.titleSmall
                textColor: Theme.onSurface
            }
            InfoChip { label: card.isPrivate ? "Private" : "Public" }
        }
        Text {
            width: parent.width
            text: card.accountLine
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.type.bodySmall
            color: Theme.tovrin.muted
        }
        RowLayout {
            width: parent.width
            spacing: 8
            VaskIcon {
                visible: card.linkState !== "none"
                name: card.linkState === "attention" ? "warning_amber" : "check_circle"
                size: 18
                color: card.linkState === "attention" ? Theme.tovrin.warning : Theme.tovrin.success
            }
            Text {
                objectName: "repo-state-" + card.fullName
                Layout.fillWidth: true
                text: card.stateLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: Theme.type.bodyMedium
                color: Theme.onSurfaceVariant
            }
        }
        Row {
            id: mainActions
            visible: card.linkState !== "healthy"
            width: parent.width
            spacing: 4
            VaskButton {
                objectName: "repo-link-" + card.fullName
                fullWidth: false
                width: card.linkState === "attention"
                    ? Math.max(0, parent.width - 2 * (attentionBranch.width + mainActions.spacing)) : parent.width
                label: card.pickBranch ? "Choose another branch"
                     : card.reauthorize ? "Reauthorize GitHub" : "Link to project"
                loading: !card.pickBranch && (card.linking || (card.reauthorize && card.screen.installing))
                pressHandler: card.pickBranch
                    ? (typeof card.branchAction === "function" ? () => card.branchAction(card.connectionId) : null)
                    : card.screen.flowRunning ? null
                    : (card.reauthorize ? () => card.screen.startInstallation(card.connectionId)
                                        : () => card.screen.startLink(card.fullName))
                Accessible.role: Accessible.Button
                Accessible.name: label
            }
            VaskIconButton {
                id: attentionBranch
                visible: card.linkState === "attention"
                anchors.verticalCenter: parent.verticalCenter
                objectName: "repo-attention-branch-" + card.fullName
                icon: "call_split"
                tooltip: "Branch: " + card.branch
                pressHandler: typeof card.branchAction === "function" ? () => card.branchAction(card.connectionId) : null
            }
            VaskIconButton {
                visible: card.linkState === "attention"
                anchors.verticalCenter: parent.verticalCenter
                objectName: "repo-attention-unlink-" + card.fullName
                icon: "link_off"
                tooltip: "Unlink from Tovrin"
                pressHandler: typeof card.unlinkAction === "function"
                    ? () => card.unlinkAction(card.connectionId, card.fullName) : null
            }
        }
        // A plain row: the button's own width binding fought the layout and, in wide cards, ran
        // under the icon buttons.
        Row {
            id: healthyActions
            visible: card.linkState === "healthy"
            width: parent.width
            spacing: 4
            VaskButton {
                objectName: "repo-show-" + card.fullName
                fullWidth: false
                width: Math.max(0, parent.width - 3 * (syncAction.width + healthyActions.spacing))
                label: card.selected ? "Showing commits" : "Show commits"
                emphasis: VaskButtonEmphasis.Secondary
                pressHandler: () => card.screen.select(card.connectionId)
                Accessible.role: Accessible.Button
                Accessible.name: label
            }
            VaskIconButton {
                id: syncAction
                anchors.verticalCenter: parent.verticalCenter
                objectName: "repo-sync-" + card.fullName
                icon: "sync"
                tooltip: "Sync " + card.fullName
                pressHandler: () => card.screen.sync(card.connectionId)
            }
            VaskIconButton {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "repo-branch-" + card.fullName
                icon: "call_split"
                tooltip: "Branch: " + card.branch
                pressHandler: typeof card.branchAction === "function" ? () => card.branchAction(card.connectionId) : null
            }
            VaskIconButton {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "repo-unlink-" + card.fullName
                icon: "link_off"
                tooltip: "Unlink from Tovrin"
                pressHandler: typeof card.unlinkAction === "function"
                    ? () => card.unlinkAction(card.connectionId, card.fullName) : null
            }
        }
    }
}

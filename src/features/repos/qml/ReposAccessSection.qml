import QtQuick
import Tovrin.Core
import Tovrin.Repos

// The GitHub access card, the authorised repositories (a vertical list in expanded windows,
// else a horizontal strip) and the linked repositories that lost their access.
Column {
    id: section

    required property ReposScreenState screen
    property bool expanded: false
    property var branchAction: null
    property var unlinkAction: null

    spacing: 12

    Loader {
        width: parent.width
        sourceComponent: section.screen.showAccessSkeleton ? accessSkeleton : accessCard
    }
    Component { id: accessSkeleton; GitHubAccessCardSkeleton {} }
    Component { id: accessCard; GitHubAccessCard { screen: section.screen } }

    Item { width: 1; height: 4 }
    SectionHeader {
        objectName: "repos-authorized-title"
        width: parent.width
        rightInset: 0
        title: section.screen.authorizedTitle
    }

    VaskTextField {
        objectName: "repos-search"
        visible: section.screen.authorizedCount > 0
        width: parent.width
        hint: "Search authorized repositories"
        prefixIcon: "search"
        text: section.screen.searchText
        inputMethodHints: Qt.ImhNoAutoUppercase
        changeHandler: value => section.screen.searchText = value
        submitHandler: value => section.screen.searchText = value
        Accessible.role: Accessible.EditableText
        Accessible.name: "Search authorized repositories"
    }

    // While the list is first read.
    Row {
        visible: section.screen.showAccessSkeleton
        width: parent.width
        spacing: 12
        Repeater {
            model: 2
            AuthorizedRepositorySkeleton { width: (section.width - 12) / 2 }
        }
    }

    NoAuthorizedRepositories {
        visible: section.screen.showNoRepositories
        width: parent.width
        screen: section.screen
    }

    Text {
        objectName: "repos-no-match"
        visible: text.length > 0
        width: parent.width
        text: section.screen.noMatchText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium
        color: Theme.onSurfaceVariant
    }

    component RepoCard: AuthorizedRepositoryCard {
        required property var model
        screen: section.screen
        fullName: model.fullName
        isPrivate: model.isPrivate
        accountLine: model.accountLine
        connectionId: model.connectionId
        linkState: model.linkState
        stateLine: model.stateLine
        reauthorize: model.reauthorize
        branch: model.branch
        selected: model.selected
        branchAction: section.branchAction
        unlinkAction: section.unlinkAction
    }

    // Expanded: one card under the other.
    Column {
        visible: section.expanded
        width: parent.width
        spacing: 12
        Repeater {
            model: section.expanded ? section.screen.repositories : null
            delegate: RepoCard { width: parent ? parent.width : 0 }
        }
    }

    // Otherwise a strip that scrolls sideways.
    ListView {
        id: strip
        objectName: "repos-strip"
        visible: !section.expanded && count > 0
        width: parent.width
        height: visible ? 230 : 0
        orientation: ListView.Horizontal
        spacing: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        readonly property real cardWidth: Math.max(280, Math.min(420, Window.width * 0.82))
        model: section.expanded ? null : section.screen.repositories
        delegate: RepoCard { width: strip.cardWidth; height: strip.height }
    }

    Text {
        objectName: "repos-stale-list"
        visible: text.length > 0
        width: parent.width
        text: section.screen.staleListLine
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodySmall
        color: Theme.tovrin.danger
    }

    Item { width: 1; height: 4; visible: missingList.count > 0 }
    SectionHeader {
        objectName: "repos-missing-title"
        visible: missingList.count > 0
        width: parent.width
        rightInset: 0
        title: section.screen.missingTitle
    }
    Column {
        width: parent.width
        spacing: 12
        Repeater {
            id: missingList
            model: section.screen.missing
            delegate: MissingAccessCard {
                required property var model
                width: parent ? parent.width : 0
                screen: section.screen
                connectionId: model.connectionId
                fullName: model.fullName
            }
        }
    }
}

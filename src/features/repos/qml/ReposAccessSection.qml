import QtQuick
import Tovrin.Core
import Tovrin.Repos

// The GitHub access card, the search and state of the authorised repositories and, in compact
// windows, their cards in a horizontal strip.
Column {
    id: section

    required property ReposScreenState screen
    property bool expanded: false
    property var branchAction: null
    property var unlinkAction: null

    // The sideways strip of compact windows: a card and the start of the next.
    readonly property real stripCardWidth: Math.max(280, Math.min(420, Window.width * 0.82))
    readonly property real stripHeight: 230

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

    // While the list is first read: placeholders where the cards will be, as wide and as tall.
    Item {
        visible: section.screen.showAccessSkeleton
        width: parent.width
        height: skeletons.height
        clip: true
        Grid {
            id: skeletons
            columns: section.expanded ? 1 : 2
            spacing: 12
            Repeater {
                model: 2
                AuthorizedRepositorySkeleton {
                    width: section.expanded ? section.width : section.stripCardWidth
                    height: section.expanded ? implicitHeight : section.stripHeight
                }
            }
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

    // Compact windows: a strip that scrolls sideways. Expanded windows list the cards under this
    // section, in the screen's own list.
    ListView {
        id: strip
        objectName: "repos-strip"
        visible: !section.expanded && count > 0
        width: parent.width
        height: visible ? section.stripHeight : 0
        orientation: ListView.Horizontal
        spacing: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: section.expanded ? null : section.screen.repositories
        delegate: AuthorizedRepositoryDelegate {
            width: section.stripCardWidth
            height: strip.height
            screen: section.screen
            branchAction: section.branchAction
            unlinkAction: section.unlinkAction
        }
    }
}

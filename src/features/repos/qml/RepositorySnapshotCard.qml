import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Repos

// Home's repositories card: how many repositories are linked, the newest commit evidence and
// those that need attention. Tapping it opens the Repos tab.
VaskCard {
    id: card
    objectName: "repository-snapshot-card"

    property Router router: null
    // A property, not a child: the card's content takes items only.
    readonly property RepositorySnapshotState snapshot: RepositorySnapshotState {}
    readonly property bool ready: snapshot.loadState === LoadState.Ready
    readonly property bool attention: ready && snapshot.attentionLine.length > 0

    tapHandler: ready ? () => card.router && card.router.go("/repos") : null
    accessibleName: ready ? snapshot.title : ""

    RowLayout {
        width: parent ? parent.width : 0
        spacing: 14

        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 14
            color: Qt.alpha(card.attention ? Theme.tovrin.warning : Theme.tovrin.success, 0.12)
            VaskIcon {
                objectName: "repository-snapshot-icon"
                anchors.centerIn: parent
                name: "commit"
                size: 22
                color: card.attention ? Theme.tovrin.warning : Theme.tovrin.success
            }
        }
        VaskLoadState {
            objectName: "repository-snapshot-load"
            Layout.fillWidth: true
            compact: true
            load: card.snapshot.loadState
            errorTitle: "Your repositories could not be read"
            retryHandler: () => card.snapshot.retry()
        }
        Column {
            Layout.fillWidth: true
            visible: card.ready
            spacing: 2
            Text {
                objectName: "repository-snapshot-title"
                width: parent.width
                text: snapshot.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.type.titleSmall
                color: Theme.onSurface
            }
            Text {
                objectName: "repository-snapshot-line"
                width: parent.width
                text: snapshot.line
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.type.bodySmall
                color: Theme.tovrin.muted
            }
            Text {
                objectName: "repository-snapshot-attention"
                visible: card.attention
                width: parent.width
                text: snapshot.attentionLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.type.labelSmall
                color: Theme.tovrin.warning
            }
        }
        VaskIcon {
            visible: card.ready
            name: "chevron_right"
            size: 20
            color: Theme.onSurfaceVariant
        }
    }
}

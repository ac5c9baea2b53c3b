import QtQuick
import QtQuick.Templates as T
import Tovrin.Core

// Stand-in for a screen that a later build brings: a header with the title, a back button when
// the page can go back, the refresh button where the screen will carry one, and what the screen
// was given.
Item {
    id: root

    property Router router: null
    property string title
    property string subtitle: "This screen arrives in a later build."
    // Lines that show what the screen was given, e.g. "Project id: abc".
    property var details: []
    // Set on screens that carry the pull-to-refresh and the refresh button.
    property SyncRefresh refresher: null
    default property alias extra: extraHolder.data

    VaskAppBar {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: root.title
        router: root.router
        backButtonObjectName: "page-back"
        actions: [
            Item {
                id: extraHolder
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                width: childrenRect.width
                height: childrenRect.height
            },
            Loader {
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                active: root.refresher !== null
                sourceComponent: RefreshButton { refresher: root.refresher }
            }
        ]
    }

    Loader {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        sourceComponent: root.refresher !== null ? refreshable : plain
    }

    Component {
        id: plain
        Flickable {
            id: list
            contentHeight: body.height + 40
            T.ScrollBar.vertical: VaskScrollBar {}
            Loader { id: body; x: 20; y: 20; width: list.width - 40; sourceComponent: card }
        }
    }
    Component {
        id: refreshable
        PullToRefresh {
            refresher: root.refresher
            flickable: list
            Flickable {
                id: list
                objectName: "placeholder-list"
                anchors.fill: parent
                contentHeight: body.height + 40
                boundsBehavior: Flickable.DragAndOvershootBounds
                T.ScrollBar.vertical: VaskScrollBar {}
                Loader { id: body; x: 20; y: 20; width: list.width - 40; sourceComponent: card }
            }
        }
    }

    Component {
        id: card
        Rectangle {
            height: column.height + 40
            radius: Theme.radii.card
            color: Theme.surfaceContainerLow
            border.color: Theme.outlineVariant

            Column {
                id: column
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 6

                Text {
                    width: parent.width
                    text: root.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.type.bodyMedium
                    color: Theme.onSurfaceVariant
                }
                Repeater {
                    model: root.details
                    Text {
                        required property int index
                        required property string modelData
                        objectName: "placeholder-detail-" + index
                        width: column.width
                        text: modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Theme.type.bodyMedium
                        color: Theme.onSurface
                    }
                }
            }
        }
    }
}

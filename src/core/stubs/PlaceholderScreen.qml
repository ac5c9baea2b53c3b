import QtQuick
import QtQuick.Controls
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

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 68

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Rectangle {
                objectName: "page-back"
                visible: root.router !== null && root.router.canPop
                width: 44
                height: 44
                radius: 22
                color: backMouse.containsMouse ? Theme.surfaceContainerHighest : Theme.surfaceContainerHigh
                Text {
                    anchors.centerIn: parent
                    text: "arrow_back"
                    font.family: "Material Icons"
                    font.pixelSize: 22
                    color: Theme.onSurface
                }
                MouseArea {
                    id: backMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: root.router.pop()
                }
                ToolTip.visible: backMouse.containsMouse
                ToolTip.delay: 320
                ToolTip.text: "Back"
            }
            Text {
                objectName: "placeholder-title"
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                font.family: Theme.type.titleLarge.family
                font.pixelSize: Theme.type.titleLarge.pixelSize
                font.weight: Font.Bold
                color: Theme.onSurface
            }
            Item {
                id: extraHolder
                anchors.verticalCenter: parent.verticalCenter
                width: childrenRect.width
                height: childrenRect.height
            }
        }
        Loader {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            active: root.refresher !== null
            sourceComponent: RefreshButton { refresher: root.refresher }
        }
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

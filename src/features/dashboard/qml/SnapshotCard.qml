import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// A card of the second pane: an icon, a bold title, one muted line and, when it can be tapped,
// a chevron. While its reads load or after one failed, the spinner or the error stands in for
// the title and the line.
VaskCard {
    id: card

    property string icon
    property bool iconOutlined: false
    property color iconColor: Theme.primary
    property string title
    property string line
    property string titleObjectName
    property string lineObjectName
    property var openAction: null
    property int load: LoadState.Ready
    property string loadObjectName
    property string errorTitle
    property var retryHandler: null
    readonly property bool ready: load === LoadState.Ready

    tapHandler: ready && typeof openAction === "function" ? openAction : null
    accessibleName: ready && openAction ? title : ""

    RowLayout {
        width: parent ? parent.width : 0
        spacing: 14

        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 14
            color: Qt.alpha(card.iconColor, 0.12)
            VaskIcon {
                anchors.centerIn: parent
                name: card.icon
                outlined: card.iconOutlined
                size: 22
                color: card.iconColor
            }
        }
        VaskLoadState {
            objectName: card.loadObjectName
            Layout.fillWidth: true
            compact: true
            load: card.load
            errorTitle: card.errorTitle
            retryHandler: card.retryHandler
        }
        Column {
            Layout.fillWidth: true
            visible: card.ready
            spacing: 2
            Text {
                objectName: card.titleObjectName
                width: parent.width
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.type.titleSmall
                color: Theme.onSurface
            }
            Text {
                objectName: card.lineObjectName
                width: parent.width
                text: card.line
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.type.bodySmall
                color: Theme.tovrin.muted
            }
        }
        VaskIcon {
            visible: card.ready && typeof card.openAction === "function"
            name: "chevron_right"
            size: 22
            color: Theme.onSurfaceVariant
        }
    }
}

import QtQuick
import Tovrin.Core

// Placeholder of an empty list. The button shows only with both a label and a handler.
Item {
    id: root

    property string icon
    property string title
    property string message
    property string actionLabel
    property var actionHandler: null
    readonly property bool hasAction: actionLabel.length > 0 && typeof actionHandler === "function"

    implicitWidth: column.implicitWidth + 48
    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.max(0, root.width - 48)
        spacing: 0

        GradientAvatar {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: root.icon
            size: 88
            cornerRadius: 24
            color: Theme.primary
        }
        Item { width: 1; height: 20 }
        Text {
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            font: Theme.type.titleLarge
            color: Theme.type.titleLargeColor
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 8 }
        Text {
            width: parent.width
            text: root.message
            textFormat: Text.PlainText
            font: Theme.type.bodyMedium
            lineHeightMode: Text.FixedHeight
            lineHeight: Theme.type.bodyMediumLine
            color: Theme.onSurfaceVariant
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 20; visible: root.hasAction }
        PrimaryGradientButton {
            objectName: "empty-state-action"
            visible: root.hasAction
            anchors.horizontalCenter: parent.horizontalCenter
            label: root.actionLabel
            pressHandler: root.hasAction ? root.actionHandler : null
        }
    }
}

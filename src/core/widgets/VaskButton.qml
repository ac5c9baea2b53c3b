import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// The kit's text button. Without a press handler it is dimmed to 0.4 and inert; while loading
// it shows a spinner at full strength and ignores taps and keys.
VaskPressable {
    id: root

    property string label
    property var pressHandler: null
    property int emphasis: VaskButtonEmphasis.Primary
    property string icon
    // The icon after the label (a forward chevron) rather than before it.
    property bool iconTrailing: false
    property bool fullWidth: true
    property bool loading: false

    readonly property color fillColor: emphasis === VaskButtonEmphasis.Primary ? Theme.primary : "transparent"
    readonly property color foreground: emphasis === VaskButtonEmphasis.Primary ? Theme.onPrimary
        : emphasis === VaskButtonEmphasis.Danger ? Theme.error : Theme.onSurface
    readonly property color borderColor: emphasis === VaskButtonEmphasis.Primary ? "transparent"
        : emphasis === VaskButtonEmphasis.Danger ? Theme.error : Theme.outline

    tapHandler: loading ? null : pressHandler
    primaryFill: emphasis === VaskButtonEmphasis.Primary
    accessibleName: label
    radius: 20
    haptics: true
    opacity: loading || typeof pressHandler === "function" ? 1 : 0.4
    Behavior on opacity { NumberAnimation { duration: 180 } }

    Layout.fillWidth: fullWidth
    width: fullWidth && parent ? parent.width : implicitWidth

    readonly property real leadingSpace: loading || icon.length > 0 ? 26 : 0

    Rectangle {
        id: body
        implicitWidth: root.leadingSpace + labelText.implicitWidth + 40
        implicitHeight: 52
        radius: 20
        color: root.fillColor
        border.width: root.emphasis === VaskButtonEmphasis.Primary ? 0 : 1
        border.color: root.borderColor

        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8
            layoutDirection: root.iconTrailing ? Qt.RightToLeft : Qt.LeftToRight

            VaskSpinner {
                objectName: "vask-button-spinner"
                visible: root.loading
                anchors.verticalCenter: parent.verticalCenter
                color: root.foreground
            }
            VaskIcon {
                visible: !root.loading && root.icon.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: root.icon
                size: 18
                color: root.foreground
            }
            Text {
                id: labelText
                anchors.verticalCenter: parent.verticalCenter
                // The label gives way before the row overflows.
                width: Math.max(0, Math.min(implicitWidth, body.width - 40 - root.leadingSpace))
                text: root.label
                textFormat: Text.PlainText
                font.family: Theme.type.labelLarge.family
                font.pixelSize: Theme.type.labelLarge.pixelSize
                font.weight: 600
                color: root.foreground
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}

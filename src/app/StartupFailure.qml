import QtQuick
import Tovrin.Core

// What the user sees when a boot step failed: the reason and a way to run everything again.
Rectangle {
    id: failure
    property string errorText
    signal retry()

    objectName: "startup-failure"
    color: Theme.canvas

    Column {
        anchors.centerIn: parent
        width: Math.min(520, failure.width) - 64
        spacing: 0

        VaskIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "error_outline"
            size: 48
            color: Theme.error
        }
        Item { width: 1; height: 16 }
        Text {
            width: parent.width
            text: "Tovrin could not start"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: Theme.type.headlineSmall.family
            font.pixelSize: Theme.type.headlineSmall.pixelSize
            font.letterSpacing: Theme.type.headlineSmall.letterSpacing
            font.weight: Font.Bold
            color: Theme.onSurface
        }
        Item { width: 1; height: 10 }
        TextEdit {
            objectName: "startup-error"
            width: parent.width
            text: failure.errorText
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            horizontalAlignment: TextEdit.AlignHCenter
            font: Theme.type.bodyMedium
            color: Theme.onSurfaceVariant
            selectionColor: Theme.primaryContainer
            selectedTextColor: Theme.onPrimaryContainer
        }
        Item { width: 1; height: 24 }
        Rectangle {
            id: retryButton
            objectName: "startup-retry"
            anchors.horizontalCenter: parent.horizontalCenter
            width: label.implicitWidth + 48
            height: 48
            radius: Theme.radii.button
            color: retryArea.containsMouse ? Qt.darker(Theme.primary, 1.06) : Theme.primary
            scale: retryArea.pressed ? 0.97 : 1
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: label.text
            Accessible.onPressAction: failure.retry()
            Keys.onReturnPressed: failure.retry()
            Keys.onEnterPressed: failure.retry()
            Keys.onSpacePressed: failure.retry()
            border.width: activeFocus ? 2 : 0
            border.color: Theme.onPrimary

            Text {
                id: label
                anchors.centerIn: parent
                text: "Try again"
                font.family: Theme.type.labelLarge.family
                font.pixelSize: Theme.components.filledButtonTextSize
                font.weight: Theme.components.filledButtonTextWeight
                color: Theme.onPrimary
            }
            MouseArea {
                id: retryArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: failure.retry()
            }
        }
    }
}

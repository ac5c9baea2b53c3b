import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovrin.Core

// The plain alert dialog behind showVaskConfirm and showVaskWarning. With a confirm label it
// offers "Cancel" then the confirm label; without one a single "OK". Reports once, when closed:
// true (confirm), false (Cancel) or undefined (tap outside, Esc; "OK" also gives undefined).
VaskLayer {
    id: dialog

    property string title
    property string message
    property string confirmLabel
    property bool isDestructive: false
    readonly property bool isConfirm: confirmLabel.length > 0
    property var result
    property bool completed: false
    // The item that opened it; null once that item is gone.
    property Item caller
    readonly property real windowWidth: parent ? parent.width : 0
    readonly property real windowHeight: parent ? parent.height : 0

    signal finished(var result)

    function finish(value) {
        if (completed)
            return
        result = value
        close()
    }

    closePolicy: T.Popup.CloseOnPressOutside
    padding: 24
    width: Math.max(0, Math.min(Math.max(280, Math.min(420, windowWidth - 80)), windowWidth - 80))
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    x: Math.round((windowWidth - width) / 2)
    y: Math.round((windowHeight - height) / 2)

    background: Rectangle {
        objectName: dialog.isConfirm ? "vask-confirm-dialog" : "vask-warning-dialog"
        color: Theme.components.dialogBackground
        radius: Theme.components.dialogRadius
    }

    contentItem: FocusScope {
        focus: true
        implicitHeight: column.implicitHeight

        Keys.onPressed: event => {
            if (event.key === Qt.Key_Escape) {
                event.accepted = true
                dialog.finish(undefined)
            }
        }

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0

            Text {
                objectName: "vask-dialog-title"
                Layout.fillWidth: true
                text: dialog.title
                textFormat: Text.PlainText
                font: Theme.type.headlineSmall
                lineHeightMode: Text.FixedHeight
                lineHeight: Theme.type.headlineSmallLine
                color: Theme.onSurface
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "vask-dialog-message"
                Layout.fillWidth: true
                Layout.topMargin: 16
                text: dialog.message
                textFormat: Text.PlainText
                font: Theme.type.bodyMedium
                lineHeightMode: Text.FixedHeight
                lineHeight: Theme.type.bodyMediumLine
                color: Theme.components.dialogContent
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 24
                spacing: 8

                VaskTextButton {
                    objectName: "vask-confirm-cancel"
                    visible: dialog.isConfirm
                    label: "Cancel"
                    pressHandler: () => dialog.finish(false)
                }
                VaskTextButton {
                    objectName: "vask-confirm-accept"
                    visible: dialog.isConfirm
                    label: dialog.confirmLabel
                    textColor: dialog.isDestructive ? Theme.error : Theme.primary
                    pressHandler: () => dialog.finish(true)
                }
                VaskTextButton {
                    objectName: "vask-warning-ok"
                    visible: !dialog.isConfirm
                    label: "OK"
                    pressHandler: () => dialog.finish(undefined)
                }
            }
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; to: 0; duration: 100 }
    }

    // The keyboard has gone back: what the answer opens takes it from there.
    onLayerClosed: {
        if (completed)
            return
        completed = true
        finished(result)
        destroy()
    }
}

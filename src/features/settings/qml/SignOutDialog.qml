import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovrin.Core

// "Sign out?" with its three answers. Reports once, when closed: "keep", "clear", or undefined
// (Cancel, a tap outside, Esc).
VaskLayer {
    id: dialog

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

    objectName: "sign-out-dialog"
    closePolicy: T.Popup.CloseOnPressOutside
    padding: 24
    width: Math.max(0, Math.min(Math.max(280, Math.min(460, windowWidth - 80)), windowWidth - 40))
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    x: Math.round((windowWidth - width) / 2)
    y: Math.round((windowHeight - height) / 2)

    background: Rectangle {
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
                objectName: "sign-out-dialog-title"
                Layout.fillWidth: true
                text: "Sign out?"
                textFormat: Text.PlainText
                font: Theme.type.headlineSmall
                lineHeightMode: Text.FixedHeight
                lineHeight: Theme.type.headlineSmallLine
                color: Theme.onSurface
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "sign-out-dialog-message"
                Layout.fillWidth: true
                Layout.topMargin: 16
                text: "Choose whether Tovrin should keep or clear the data on this device."
                textFormat: Text.PlainText
                font: Theme.type.bodyMedium
                lineHeightMode: Text.FixedHeight
                lineHeight: Theme.type.bodyMediumLine
                color: Theme.components.dialogContent
                wrapMode: Text.Wrap
            }
            // In the order they read, which is the order Tab takes; at the right edge while they
            // fit on one line.
            Flow {
                Layout.alignment: Qt.AlignRight
                Layout.preferredWidth: Math.min(column.width, cancelButton.implicitWidth + clearButton.implicitWidth
                                                              + keepButton.implicitWidth + 2 * spacing)
                Layout.topMargin: 24
                spacing: 8

                VaskTextButton {
                    id: cancelButton
                    objectName: "sign-out-cancel"
                    label: "Cancel"
                    pressHandler: () => dialog.finish(undefined)
                }
                VaskTextButton {
                    id: clearButton
                    objectName: "sign-out-clear"
                    label: "Sign out & clear data"
                    textColor: Theme.error
                    pressHandler: () => dialog.finish("clear")
                }
                VaskTextButton {
                    id: keepButton
                    objectName: "sign-out-keep"
                    label: "Sign out"
                    pressHandler: () => dialog.finish("keep")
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

    // The keyboard has gone back to where it was.
    onLayerClosed: {
        if (completed)
            return
        completed = true
        finished(result)
        destroy()
    }
}

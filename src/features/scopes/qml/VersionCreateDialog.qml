import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovrin.Core
import Tovrin.Scopes

// "New version": a name and an optional build number, checked when the user adds. Reports once,
// when closed: {name (as typed), buildNumber (text)} or undefined.
VaskLayer {
    id: dialog
    objectName: "version-create-dialog"

    property VersionsScreenModel model: null
    property Item caller
    property var result
    property bool completed: false
    readonly property real windowWidth: parent ? parent.width : 0
    readonly property real windowHeight: parent ? parent.height : 0

    signal finished(var result)

    function finish(value) {
        if (completed)
            return
        result = value
        close()
    }
    function submit() {
        if (!form.validate())
            return
        finish({ name: nameField.text, buildNumber: buildField.text.trim() })
    }

    closePolicy: T.Popup.CloseOnPressOutside
    padding: 24
    width: Math.max(0, Math.min(Math.max(280, Math.min(420, windowWidth - 80)), windowWidth - 80))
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
            spacing: 16

            Text {
                Layout.fillWidth: true
                text: "New version"
                textFormat: Text.PlainText
                font: Theme.type.headlineSmall
                color: Theme.onSurface
            }
            VaskForm {
                id: form
                Layout.fillWidth: true
                spacing: 12

                VaskTextField {
                    id: nameField
                    objectName: "new-version-name"
                    width: parent.width
                    label: "Version"
                    hint: "1.2.0"
                    autofocus: true
                    maximumLength: 40
                    inputMethodHints: Qt.ImhNoAutoUppercase
                    submitHandler: () => buildField.field.forceActiveFocus()
                    validator: text => text.trim().length === 0 ? "Enter a version" : null
                }
                VaskTextField {
                    id: buildField
                    objectName: "new-version-build-number"
                    width: parent.width
                    label: "Build number (optional)"
                    hint: "1"
                    inputMethodHints: Qt.ImhDigitsOnly
                    inputValidator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                    submitHandler: () => dialog.submit()
                    validator: text => dialog.model && !dialog.model.isBuildNumberText(text)
                                       ? "Use a positive build number" : null
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                VaskTextButton {
                    objectName: "new-version-cancel"
                    label: "Cancel"
                    pressHandler: () => dialog.finish(undefined)
                }
                VaskTextButton {
                    objectName: "new-version-add"
                    label: "Add"
                    pressHandler: () => dialog.submit()
                }
            }
        }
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

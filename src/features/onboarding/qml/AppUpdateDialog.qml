import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tovrin.Core
import Tovrin.Onboarding

// The offer of a newer version. An optional one closes with "Later", Esc or a tap outside; a
// required one cannot be closed and stays after its link opened.
VaskLayer {
    id: dialog
    objectName: "app-update-dialog"

    // Fixed when the dialog opens: the decision may come and go while it shows.
    property bool required: false
    property string version
    property string releaseNotes
    readonly property real windowWidth: parent ? parent.width : 0
    readonly property real windowHeight: parent ? parent.height : 0

    Connections {
        target: AppUpdateNotifier
        // An optional update whose address opened leaves the state empty: nothing more to offer.
        function onStateChanged() {
            if (!dialog.required && !AppUpdateNotifier.hasDecision)
                dialog.close()
        }
    }

    closePolicy: required ? T.Popup.NoAutoClose : (T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside)
    padding: 24
    width: Math.max(0, Math.min(480, windowWidth - 40))
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    x: Math.round((windowWidth - width) / 2)
    y: Math.round((windowHeight - height) / 2)

    background: Rectangle {
        color: Theme.components.dialogBackground
        radius: Theme.components.dialogRadius
        border.width: 1
        border.color: Theme.outlineVariant
    }

    contentItem: FocusScope {
        focus: true
        implicitHeight: column.implicitHeight

        // A required update is not closed by Esc, and Esc does not reach the page below either.
        Keys.onEscapePressed: event => {
            event.accepted = true
            if (!dialog.required)
                dialog.close()
        }

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0

            Rectangle {
                implicitWidth: 48
                implicitHeight: 48
                radius: 14
                color: Qt.alpha(Theme.primary, 0.12)
                VaskIcon {
                    anchors.centerIn: parent
                    name: "system_update"
                    size: 26
                    color: Theme.primary
                }
            }
            Text {
                objectName: "app-update-title"
                Layout.fillWidth: true
                Layout.topMargin: 16
                text: dialog.required ? "Update required" : "Update available"
                textFormat: Text.PlainText
                font: Theme.type.headlineSmall
                color: Theme.onSurface
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "app-update-message"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: dialog.required ? "Tovrin " + dialog.version + " is required to keep using the app."
                                      : "Tovrin " + dialog.version + " is ready to install."
                textFormat: Text.PlainText
                font: Theme.type.bodyMedium
                color: Theme.components.dialogContent
                wrapMode: Text.Wrap
            }
            Text {
                visible: dialog.releaseNotes.length > 0
                Layout.fillWidth: true
                Layout.topMargin: 16
                text: "What's new"
                textFormat: Text.PlainText
                font: Theme.type.titleSmall
                color: Theme.onSurface
            }
            Text {
                objectName: "app-update-notes"
                visible: dialog.releaseNotes.length > 0
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.maximumHeight: 180
                clip: true
                text: dialog.releaseNotes
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: Theme.components.dialogContent
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
            Text {
                objectName: "app-update-open-failed"
                visible: AppUpdateNotifier.openFailed
                Layout.fillWidth: true
                Layout.topMargin: 16
                text: "The update link could not be opened. Please try again."
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: Theme.error
                wrapMode: Text.Wrap
            }
            VaskButton {
                objectName: "app-update-open"
                Layout.topMargin: 24
                label: dialog.required ? "Update to continue" : "Update now"
                loading: AppUpdateNotifier.opening
                pressHandler: () => AppUpdateNotifier.startOpenUpdate()
            }
            VaskButton {
                objectName: "app-update-later"
                visible: !dialog.required
                Layout.topMargin: 12
                emphasis: VaskButtonEmphasis.Secondary
                label: "Later"
                pressHandler: () => dialog.close()
            }
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; to: 0; duration: 100 }
    }
}

import QtQuick
import Tovrin.Core

// What stands in for a screen's or a card's content while its reads load or after one failed:
// a spinner, or a sentence with "Try again". Shown only while `load` is not Ready, so the content
// and its empty state show only once the reads succeeded. `compact` fits it inside a card.
Item {
    id: root

    property int load: LoadState.Loading
    property string errorTitle: "This could not be read"
    property string errorMessage: "Nothing was lost. Try again; if it keeps failing, restart Tovrin."
    property var retryHandler: null
    property bool compact: false
    // The compact form shows the title only, unless the message says what the user must do.
    property bool messageInCompact: false

    readonly property bool failed: load === LoadState.Failed

    visible: load !== LoadState.Ready
    implicitWidth: compact ? 240 : full.implicitWidth
    implicitHeight: !visible ? 0 : compact ? (failed ? inline.implicitHeight : 40) : (failed ? full.implicitHeight : 96)

    Accessible.role: failed ? Accessible.AlertMessage : Accessible.StaticText
    Accessible.name: failed ? errorTitle : "Loading"
    Accessible.description: failed ? errorMessage : ""

    VaskSpinner {
        objectName: "load-state-spinner"
        anchors.centerIn: parent
        width: root.compact ? 20 : 28
        height: width
        color: Theme.primary
        visible: root.load === LoadState.Loading
    }

    EmptyState {
        id: full
        anchors.fill: parent
        visible: root.failed && !root.compact
        icon: "error_outline"
        title: root.errorTitle
        message: root.errorMessage
        actionLabel: "Try again"
        actionHandler: () => { if (typeof root.retryHandler === "function") root.retryHandler() }
    }

    Row {
        id: inline
        visible: root.failed && root.compact
        width: parent.width
        spacing: 10

        VaskIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "error_outline"
            size: 20
            color: Theme.error
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 30 - retry.width - 10
            spacing: 2
            Text {
                width: parent.width
                text: root.errorTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodyMedium
                color: Theme.onSurface
            }
            Text {
                objectName: "load-state-message"
                width: parent.width
                visible: root.messageInCompact
                text: root.errorMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.bodySmall
                color: Theme.onSurfaceVariant
            }
        }
        VaskTextButton {
            id: retry
            objectName: "load-state-retry"
            anchors.verticalCenter: parent.verticalCenter
            label: "Try again"
            pressHandler: () => { if (typeof root.retryHandler === "function") root.retryHandler() }
        }
    }
}

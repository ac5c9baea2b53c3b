import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// For a user without an account: everything stays on this device until they sign in.
VaskCard {
    id: banner
    objectName: "local-only-banner"

    property var signInHandler: null

    level: VaskSurfaceLevel.Floating
    color: Qt.tint(Theme.surfaceContainerLowest, Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.07))

    Column {
        width: parent ? parent.width : 0
        spacing: 12

        RowLayout {
            width: parent.width
            spacing: 10
            VaskIcon { name: "phonelink_lock"; size: 22; color: Theme.primary }
            Text {
                Layout.fillWidth: true
                text: "Everything is on this device only"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.type.titleMedium
                color: Theme.onSurface
            }
        }
        Text {
            width: parent.width
            text: "Your projects and tasks are stored here and nowhere else. Create an account to sync them, and to get them back if this device is lost."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.onSurfaceVariant
        }
        VaskButton {
            objectName: "local-only-sign-in"
            width: parent.width
            label: "Sign in or create an account"
            pressHandler: typeof banner.signInHandler === "function" ? () => banner.signInHandler() : null
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
    }
}

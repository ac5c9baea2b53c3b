import QtQuick
import Tovrin.Core
import Tovrin.Account

// The account page: signed out, why an account helps; signed in, the sync status, the profile,
// the e-mail addresses and the password change.
Rectangle {
    id: root
    objectName: "account-screen"

    property Router router: null
    readonly property SyncStatusView status: SyncStatusView

    color: Theme.surface

    Component { id: nameSheet; ProfileNameSheet {} }

    // After the first frame: the profile, then the status.
    Timer {
        interval: 0
        running: true
        onTriggered: root.status.startRefreshAccount()
    }

    VaskScaffold {
        anchors.fill: parent
        router: root.router
        title: "Account"
        contentWidth: VaskContentWidth.Working

        Item {
            Flickable {
                objectName: "account-list"
                anchors.fill: parent
                contentHeight: content.height + 48
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Column {
                    id: content
                    x: 20
                    y: 8
                    width: parent.width - 40
                    spacing: 16

                    LocalOnlyBanner {
                        visible: !root.status.signedIn
                        width: parent.width
                        signInHandler: () => AuthFlow.open(AuthStep.SignIn)
                    }

                    SyncStatusCard {
                        visible: root.status.signedIn
                        width: parent.width
                        status: root.status
                        syncHandler: () => root.status.syncNow()
                    }

                    Column {
                        objectName: "account-unsynced-section"
                        visible: root.status.signedIn && root.status.unsynced.count > 0
                        width: parent.width
                        spacing: 12

                        SectionHeader { width: parent.width; title: "Not synced" }
                        VaskCard {
                            width: parent.width
                            contentPadding: 4
                            Column {
                                width: parent ? parent.width : 0
                                Repeater {
                                    model: root.status.unsynced
                                    VaskListTile {
                                        objectName: "account-unsynced-" + model.key
                                        width: parent ? parent.width : 0
                                        title: model.title
                                        subtitle: model.reason
                                        leading: VaskIcon { name: "sync_problem"; size: 22; color: Theme.tovrin.warning }
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: model.title + ". " + model.reason
                                    }
                                }
                            }
                        }
                    }

                    Column {
                        objectName: "account-profile-section"
                        visible: root.status.signedIn
                        width: parent.width
                        spacing: 12

                        SectionHeader { width: parent.width; title: "Profile" }
                        VaskCard {
                            width: parent.width
                            contentPadding: 4
                            VaskListTile {
                                objectName: "account-profile-name"
                                width: parent ? parent.width : 0
                                title: root.status.displayName.length > 0 ? root.status.displayName : "Add profile name"
                                subtitle: root.status.email
                                leading: VaskIcon { name: "person"; size: 22; color: Theme.primary }
                                trailing: VaskIcon { name: "chevron_right"; size: 18; color: Theme.onSurfaceVariant }
                                tapHandler: () => VaskSheet.show(root, nameSheet, { currentName: root.status.displayName }, saved => {
                                    if (saved === true)
                                        root.status.refreshStatus()
                                })
                                Accessible.role: Accessible.Button
                                Accessible.name: title
                            }
                        }
                    }

                    Loader {
                        // The section loads the addresses when it appears, so only while signed in.
                        active: root.status.signedIn
                        visible: active
                        width: parent.width
                        sourceComponent: AccountEmailsSection { width: parent ? parent.width : 0 }
                    }

                    Column {
                        objectName: "account-security-section"
                        visible: root.status.signedIn
                        width: parent.width
                        spacing: 12

                        SectionHeader { width: parent.width; title: "Security" }
                        VaskCard {
                            width: parent.width
                            contentPadding: 4
                            VaskListTile {
                                objectName: "account-change-password"
                                width: parent ? parent.width : 0
                                title: "Change password"
                                subtitle: "Signs out your other devices"
                                leading: VaskIcon { name: "lock_reset"; size: 22; color: Theme.primary }
                                trailing: VaskIcon { name: "chevron_right"; size: 18; color: Theme.onSurfaceVariant }
                                tapHandler: () => AuthFlow.open(AuthStep.ForgotPassword)
                                Accessible.role: Accessible.Button
                                Accessible.name: title
                            }
                        }
                    }

                    Text {
                        objectName: "account-offline-note"
                        width: parent.width
                        text: "Tovrin works fully offline. Changes are saved here first and sync when there is a connection."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.type.bodySmall
                        color: Theme.tovrin.muted
                    }
                }
            }
        }
    }
}

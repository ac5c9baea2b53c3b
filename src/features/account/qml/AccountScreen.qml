import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Account

// The account page: signed out, why an account helps; signed in, the sync status, the profile,
// the e-mail addresses and the password change.
Rectangle {
    id: root
    objectName: "account-screen"

    property Router router: null
    readonly property SyncStatusView status: SyncStatusView
    // Signed in and the status with its list read: only then do the card and the list speak.
    // Another account's data does not sync here: neither what waits nor "Sync now" stands then.
    readonly property bool statusShown: status.signedIn && status.statusLoad === LoadState.Ready && !status.othersData

    color: Theme.surface

    Component { id: nameSheet; ProfileNameSheet {} }

    // Set while a sign-out started here runs, so that only its failure is told here.
    property bool signOutStartedHere: false

    function signOutUnread() {
        VaskDialogs.showVaskConfirm(root, "Sign out on this device?",
                                    "Tovrin stops using the sign-in it cannot read, and you can sign in again. The data on this device stays here.",
                                    "Sign out", false, confirmed => {
            if (confirmed !== true)
                return
            root.signOutStartedHere = true
            AuthNotifier.signOut(false)
        })
    }

    // Only while a sign-out started here runs: the page reads the notifier no sooner.
    Connections {
        target: root.signOutStartedHere ? AuthNotifier : null
        function onSignedOut() { root.signOutStartedHere = false }
        function onSignOutFailed(message) {
            if (!root.signOutStartedHere)
                return
            root.signOutStartedHere = false
            Toasts.showErrorToast(message)
        }
    }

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
            // One list for the whole page: the records not synced are its rows, grouped by cause,
            // so a long list stays cheap; the status sits above them and the account below.
            ListView {
                id: list
                objectName: "account-list"
                anchors.fill: parent
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                model: root.statusShown ? root.status.unsynced : null
                currentIndex: -1

                // A taller header grows upwards: the page stays at its top when the top was shown.
                // Once the list has placed the header again, and never after the list is gone.
                Timer {
                    id: keepTop
                    interval: 0
                    onTriggered: {
                        if (list.headerItem && list.contentY - list.originY < list.headerItem.height)
                            list.contentY = list.originY
                    }
                }

                header: Item {
                    width: ListView.view ? ListView.view.width : 0
                    height: top.height + 8
                    onHeightChanged: keepTop.restart()
                    Column {
                        id: top
                        x: 20
                        y: 8
                        width: parent.width - 40
                        spacing: 16

                        // Until the stored session has answered, whether anyone is signed in is
                        // not known: the page waits, or says it could not read it, rather than
                        // offer a sign-in.
                        AccountUnreadable {
                            objectName: "account-unreadable"
                            width: parent.width
                            load: root.status.accountLoad
                            retryHandler: () => root.status.startRefreshAccount()
                        }

                        // A keyring gone for good must not leave the device stuck: signing out
                        // ends the session here (and at the account when its token can be read).
                        VaskButton {
                            objectName: "account-unreadable-sign-out"
                            visible: root.status.accountLoad === LoadState.Failed && !root.signOutStartedHere
                            width: parent.width
                            emphasis: VaskButtonEmphasis.Secondary
                            label: "Sign out on this device"
                            pressHandler: () => root.signOutUnread()
                            Accessible.role: Accessible.Button
                            Accessible.name: label
                        }

                        LocalOnlyBanner {
                            visible: root.status.signedOut
                            width: parent.width
                            signInHandler: () => AuthFlow.open(AuthStep.SignIn)
                        }

                        // What waits could not be read: neither "Everything is synced" nor an empty list.
                        VaskLoadState {
                            objectName: "account-status-unreadable"
                            width: parent.width
                            load: root.status.signedIn ? root.status.statusLoad : LoadState.Ready
                            errorTitle: "Your sync status could not be read"
                            retryHandler: () => root.status.refreshStatus()
                        }

                        // Another account's data under this sign-in: it stays as it is until the
                        // user signs out, or signs in to the account it belongs to.
                        VaskCard {
                            objectName: "account-others-data"
                            visible: root.status.othersData
                            width: parent.width
                            contentPadding: 14
                            Column {
                                width: parent ? parent.width : 0
                                spacing: 10
                                Text {
                                    width: parent.width
                                    text: root.status.message
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font: Theme.type.bodyMedium
                                    color: Theme.onSurface
                                }
                                RowLayout {
                                    width: parent.width
                                    spacing: 10
                                    // Equal halves: the layout would otherwise share the room by label width.
                                    VaskButton {
                                        objectName: "account-others-data-sign-in"
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        label: "Sign in"
                                        pressHandler: () => AuthFlow.open(AuthStep.SignIn)
                                        Accessible.role: Accessible.Button
                                        Accessible.name: label
                                    }
                                    VaskButton {
                                        objectName: "account-others-data-sign-out"
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        emphasis: VaskButtonEmphasis.Secondary
                                        label: "Sign out"
                                        pressHandler: () => root.router && root.router.pushNamed("settings")
                                        Accessible.role: Accessible.Button
                                        Accessible.name: "Sign out in Settings"
                                    }
                                }
                            }
                        }

                        SyncStatusCard {
                            visible: root.statusShown
                            width: parent.width
                            status: root.status
                            syncHandler: () => root.status.syncNow()
                        }

                        // A project whose access ended stays here while what must be kept of it
                        // cannot be written; the entry lasts until it has left.
                        Repeater {
                            model: root.status.signedIn ? root.status.kept.entries : null
                            VaskCard {
                                id: keptCard
                                required property string key
                                required property string title
                                required property string sentence
                                objectName: "account-kept-" + key
                                width: parent ? parent.width : 0
                                contentPadding: 14
                                Column {
                                    width: parent ? parent.width : 0
                                    spacing: 6
                                    RowLayout {
                                        width: parent.width
                                        spacing: 10
                                        VaskIcon { name: "sync_problem"; size: 20; color: Theme.tovrin.warning; Layout.alignment: Qt.AlignTop }
                                        Text {
                                            Layout.fillWidth: true
                                            text: keptCard.title
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            font: Theme.type.titleSmall
                                            color: Theme.onSurface
                                        }
                                    }
                                    Text {
                                        objectName: "account-kept-sentence-" + keptCard.key
                                        width: parent.width
                                        leftPadding: 30
                                        text: keptCard.sentence
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        font: Theme.type.bodySmall
                                        color: Theme.onSurfaceVariant
                                    }
                                    VaskTextButton {
                                        objectName: "account-kept-retry-" + keptCard.key
                                        x: 18
                                        label: "Try again"
                                        accessibleName: "Try again to keep " + keptCard.title
                                        pressHandler: () => root.status.kept.tryAgain()
                                    }
                                }
                            }
                        }

                        SectionHeader {
                            objectName: "account-unsynced-section"
                            visible: root.statusShown && root.status.unsynced.count > 0
                            width: parent.width
                            title: "Not synced"
                        }
                    }
                }

                section.property: "section"
                section.criteria: ViewSection.FullString
                section.delegate: Item {
                    required property string section
                    width: ListView.view ? ListView.view.width : 0
                    height: groupLabel.implicitHeight + 18
                    Text {
                        id: groupLabel
                        objectName: "account-unsynced-group-" + parent.section
                        x: 22
                        y: 8
                        width: parent.width - 44
                        text: parent.section
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.type.titleSmall
                        color: Theme.tovrin.muted
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                }

                delegate: UnsyncedEntry {
                    required property int index
                    width: ListView.view ? ListView.view.width : 0
                    texts: root.status.unsynced
                    focusHandler: () => list.positionViewAtIndex(index, ListView.Contain)
                    actionHandler: (key, action, projectId) => {
                        if (action === "open") {
                            if (root.router && projectId.length > 0)
                                root.router.pushNamed("project-detail", { id: projectId })
                        } else {
                            root.status.act(key, action)
                        }
                    }
                }

                footer: Item {
                    width: ListView.view ? ListView.view.width : 0
                    height: content.height + 40
                    Column {
                        id: content
                        x: 20
                        y: 16
                        width: parent.width - 40
                        spacing: 16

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
}

import QtQuick
import Tovrin.Core
import Tovrin.Account
import Tovrin.Onboarding
import Tovrin.Settings

// The program's own settings: appearance, the account, the user guide, the product's web pages,
// sign-out and the version.
Rectangle {
    id: root
    objectName: "settings-screen"

    property Router router: null
    property SyncRefresh refresher: null

    color: Theme.surface

    function openPage(path) { SettingsNotifier.openPage(path, Theme.dark) }

    function openAccount() {
        if (SettingsNotifier.signedIn) {
            if (root.router)
                root.router.pushNamed("account")
        } else if (SettingsNotifier.signedOut) {
            root.openSignIn()
        }
    }

    // The sign-in page reads the sync status again itself when it closes with a sign-in.
    function openSignIn() { AuthFlow.open(AuthStep.SignIn) }

    function openUserGuide() { TutorialTourSheet.show(root) }

    function signOut() {
        SettingsDialogs.showSignOutDialog(root, choice => {
            if (choice === undefined)
                return
            SettingsNotifier.signOut(choice === "clear", error => {
                if (error.length > 0)
                    VaskDialogs.showVaskWarning(root, "Could not finish signing out", error)
            })
        })
    }

    VaskScaffold {
        anchors.fill: parent
        router: root.router
        title: "Settings"
        contentWidth: VaskContentWidth.Reading
        actions: [
            Loader {
                active: root.refresher !== null
                sourceComponent: RefreshButton { objectName: "settings-refresh"; refresher: root.refresher }
            }
        ]

        Item {
            Loader {
                anchors.fill: parent
                sourceComponent: root.refresher !== null ? refreshable : plain
            }
            Component {
                id: refreshable
                PullToRefresh {
                    refresher: root.refresher
                    flickable: list
                    SettingsList { id: list; anchors.fill: parent }
                }
            }
            Component {
                id: plain
                SettingsList {}
            }
        }
    }

    component SettingsList: Flickable {
        id: list
        objectName: "settings-list"
        contentHeight: rows.implicitHeight + 48
        boundsBehavior: Flickable.DragAndOvershootBounds
        flickableDirection: Flickable.VerticalFlick
        clip: true

        Column {
            id: rows
            x: 20
            y: 8
            width: list.width - 40
            spacing: 10

            SectionHeader { width: parent.width; title: "Appearance" }
            AppearanceSelector { width: parent.width; height: 44 }

            Item { width: 1; height: 10 }

            SectionHeader { width: parent.width; title: "Account" }
            ProfileCard { width: parent.width; tapAction: root.openAccount }

            Item { width: 1; height: 10 }

            SectionHeader { width: parent.width; title: "Learn & discover" }
            SettingsLinkRow {
                objectName: "settings-user-guide"
                width: parent.width
                icon: "menu_book"
                title: "Tovrin user guide"
                subtitle: "A guided tour and practical manual"
                action: root.openUserGuide
            }
            SettingsLinkRow {
                objectName: "settings-website"
                width: parent.width
                icon: "language"
                title: "Tovrin website"
                subtitle: SettingsNotifier.websiteHost
                action: () => root.openPage("")
            }
            SettingsLinkRow {
                objectName: "settings-faq"
                width: parent.width
                icon: "help_outline"
                title: "Frequently asked questions"
                subtitle: "Releases, sync, and privacy"
                link: "/faq"
                linkOpener: root.openPage
            }
            SettingsLinkRow {
                objectName: "settings-guides"
                width: parent.width
                icon: "school"
                title: "Guides"
                subtitle: "Learn how every Tovrin tool works"
                link: "/blog"
                linkOpener: root.openPage
            }

            Item { width: 1; height: 10 }

            SectionHeader { width: parent.width; title: "About" }
            SettingsLinkRow {
                objectName: "settings-privacy"
                width: parent.width
                icon: "privacy_tip"
                title: "Privacy policy"
                subtitle: "How your data is handled"
                link: "/privacy-policy"
                linkOpener: root.openPage
            }
            SettingsLinkRow {
                objectName: "settings-terms"
                width: parent.width
                icon: "description"
                title: "Terms of service"
                subtitle: "The terms you use the app under"
                link: "/term-of-services"
                linkOpener: root.openPage
            }

            Item { width: 1; height: 8; visible: signOutRow.visible }
            // Stays while a sign-out runs, saying so: the status may already read signed out.
            SettingsLinkRow {
                id: signOutRow
                objectName: "settings-sign-out"
                visible: SettingsNotifier.signOutShown
                width: parent.width
                icon: "logout"
                title: "Sign out"
                subtitle: SettingsNotifier.signOutDetail
                busy: SettingsNotifier.signingOut
                action: root.signOut
            }

            Item { width: 1; height: 12 }
            AppVersionLabel {
                objectName: "app-version-label"
                width: parent.width
            }
        }
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Teams

// The invitation page of one token: the preview without an account, then signing in, the
// invited address and accepting.
Rectangle {
    id: root
    objectName: "invite-screen"

    property Router router: null
    property string token
    readonly property InviteNotifier invite: view.notifier
    // Not "page": RoutePage names itself so, and its bindings would read this instead.
    readonly property string shownPage: invite ? invite.page : "loading"

    color: Theme.surface

    InviteScreenViewState { id: view; token: root.token }

    VaskScaffold {
        anchors.fill: parent
        router: root.router
        title: "Invitation"
        contentWidth: VaskContentWidth.Working

        Item {
            VaskSpinner {
                objectName: "invite-loading"
                visible: root.shownPage === "loading"
                anchors.centerIn: parent
                width: 32
                height: 32
                color: Theme.primary
            }

            Flickable {
                objectName: "invite-list"
                visible: root.shownPage !== "loading"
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

                    Column {
                        objectName: "invite-accepted"
                        visible: root.shownPage === "accepted"
                        width: parent.width
                        spacing: 8
                        EmptyState {
                            width: parent.width
                            icon: "group_add"
                            title: "You are on " + (root.invite ? root.invite.acceptedProjectName : "")
                            message: "It will appear with your projects once this device has synced."
                        }
                        VaskButton {
                            objectName: "invite-open-projects"
                            width: parent.width
                            label: "Open projects"
                            pressHandler: () => root.router.go("/projects")
                            Accessible.role: Accessible.Button
                            Accessible.name: label
                        }
                    }

                    EmptyState {
                        objectName: "invite-state"
                        visible: ["unavailable", "used", "revoked", "expired", "invalid"].indexOf(root.shownPage) >= 0
                        width: parent.width
                        icon: root.shownPage === "unavailable" || root.shownPage === "invalid" ? "link_off" : "mail"
                        title: {
                            switch (root.shownPage) {
                            case "unavailable": return "Could not open this invitation"
                            case "used": return "Already used"
                            case "revoked": return "Withdrawn"
                            case "expired": return "Expired"
                            }
                            return "Not a valid invitation"
                        }
                        message: {
                            switch (root.shownPage) {
                            case "unavailable":
                                return root.invite && root.invite.message.length > 0 ? root.invite.message
                                                                                   : "Try the link in your email again."
                            case "used": return "This invitation has already been used. If that was not you, ask for a new one."
                            case "revoked": return "This invitation was withdrawn."
                            case "expired": return "This invitation has expired. Invitations last seven days."
                            }
                            return "This link is not valid. It may have been copied incompletely out of the email it came in."
                        }
                    }

                    Column {
                        objectName: "invite-pending"
                        visible: root.shownPage === "pending"
                        width: parent.width
                        spacing: 16

                        InviteSummaryCard {
                            width: parent.width
                            projectName: root.invite ? root.invite.projectName : ""
                            sentence: root.invite ? root.invite.roleSentence : ""
                            description: root.invite ? root.invite.roleDescription : ""
                        }

                        // Until the stored session has answered, the page neither offers a
                        // sign-in nor the acceptance.
                        AccountUnreadable {
                            objectName: "invite-account-load"
                            width: parent.width
                            compact: true
                            load: root.invite !== null ? root.invite.accountLoad : LoadState.Ready
                            retryHandler: () => root.invite.readAccountAgain()
                        }

                        Column {
                            visible: root.invite !== null && root.invite.signedOut
                            width: parent.width
                            spacing: 12
                            Text {
                                objectName: "invite-sign-in-hint"
                                width: parent.width
                                text: "Sign in to accept. A Tovrin account is what the project is shared with — you can use any address, not only the one this was sent to."
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font: Theme.type.bodyMedium
                                color: Theme.onSurfaceVariant
                            }
                            VaskButton {
                                objectName: "invite-sign-in"
                                width: parent.width
                                label: "Sign in or create an account"
                                pressHandler: () => root.router.pushNamed("account")
                                Accessible.role: Accessible.Button
                                Accessible.name: label
                            }
                        }

                        Column {
                            visible: root.invite !== null && root.invite.signedIn
                            width: parent.width
                            spacing: 12
                            Loader {
                                width: parent.width
                                active: root.invite !== null && root.invite.hasRecipient
                                sourceComponent: InviteEmailChoice { width: parent ? parent.width : 0; invite: root.invite }
                            }
                            VaskButton {
                                objectName: "invite-accept"
                                width: parent.width
                                label: root.invite && root.invite.isAccepting ? "Joining…" : "Accept invitation"
                                loading: root.invite !== null && root.invite.isAccepting
                                pressHandler: root.invite && root.invite.canAccept ? () => root.invite.startAccept() : null
                                Accessible.role: Accessible.Button
                                Accessible.name: label
                            }
                        }

                        Text {
                            objectName: "invite-message"
                            visible: root.invite !== null && root.invite.message.length > 0
                            width: parent.width
                            text: root.invite ? root.invite.message : ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Theme.type.bodyMedium
                            color: Theme.error
                        }
                    }
                }
            }
        }
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Teams

// "People": a project's members and the invitations not accepted yet, and what a manager may
// change about them.
Rectangle {
    id: root
    objectName: "project-members-screen"

    property Router router: null
    property string projectId
    property string projectName
    readonly property ProjectMembersNotifier people: view.notifier
    readonly property bool sending: people !== null && people.isSending

    color: Theme.surface

    ProjectMembersScreenState { id: view; projectId: root.projectId }

    function invite() {
        VaskSheet.show(root, Qt.createComponent("qrc:/Tovrin/Teams/qml/InviteMemberSheet.qml"),
                       { people: root.people, projectName: root.projectName })
    }

    function openMember(userId) {
        VaskSheet.show(root, Qt.createComponent("qrc:/Tovrin/Teams/qml/MemberRoleSheet.qml"),
                       { people: root.people, viewerIsOwner: root.people.viewerIsOwner, member: root.people.member(userId) })
    }

    function withdraw(inviteId, email) {
        VaskDialogs.showVaskConfirm(root, "Withdraw the invitation to " + email + "?",
                                    "The link in their email stops working. You can invite them again at any time.",
                                    "Withdraw", true, confirmed => {
            if (confirmed === true && root.people)
                root.people.startRevoke(inviteId)
        })
    }

    VaskScaffold {
        anchors.fill: parent
        router: root.router
        title: "People"
        contentWidth: VaskContentWidth.Working
        actions: [
            VaskIconButton {
                objectName: "invite-member"
                visible: root.people !== null && (root.people.canManage || root.people.ownRoleUnknown)
                icon: "person_add"
                tooltip: "Invite someone"
                pressHandler: root.invite
                Accessible.role: Accessible.Button
                Accessible.name: tooltip
            }
        ]

        Item {
            VaskSpinner {
                objectName: "members-loading"
                visible: root.people === null || root.people.isLoading
                anchors.centerIn: parent
                width: 32
                height: 32
                color: Theme.primary
            }

            Flickable {
                objectName: "members-list"
                visible: root.people !== null && !root.people.isLoading
                anchors.fill: parent
                contentHeight: content.height + 48
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Column {
                    id: content
                    x: 20
                    y: 8
                    width: parent.width - 40
                    spacing: 8

                    Text {
                        objectName: "members-message"
                        visible: root.people !== null && root.people.message.length > 0
                        width: parent.width
                        text: root.people ? root.people.message : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.type.bodyMedium
                        color: Theme.error
                    }

                    EmptyState {
                        objectName: "members-empty"
                        visible: root.people !== null && root.people.isEmpty && root.people.message.length === 0
                        width: parent.width
                        icon: "group_add"
                        title: "Just you so far"
                        message: "Invite someone by email. They get a link back into Tovrin, and the project appears on their account once they accept."
                        actionLabel: "Invite someone"
                        actionHandler: root.invite
                    }

                    Column {
                        visible: root.people !== null && (!root.people.isEmpty || root.people.message.length > 0)
                        width: parent.width
                        spacing: 4

                        SectionHeader {
                            objectName: "members-header"
                            width: parent.width
                            title: "Members (" + (root.people ? root.people.members.count : 0) + ")"
                        }
                        Repeater {
                            model: root.people ? root.people.members : null
                            delegate: VaskListTile {
                                required property string userId
                                required property string memberTitle
                                required property string secondary
                                required property string roleLabel
                                required property bool isOwner
                                required property bool opens
                                objectName: "member-" + userId
                                width: content.width
                                title: memberTitle
                                subtitle: secondary
                                accessibleName: memberTitle + ", " + roleLabel
                                tapHandler: opens && !root.sending ? () => root.openMember(userId) : null
                                leading: VaskIcon {
                                    name: isOwner ? "workspace_premium" : "person"
                                    size: 22
                                    color: Theme.tovrin.muted
                                }
                                trailing: Row {
                                    spacing: 4
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: roleLabel
                                        textFormat: Text.PlainText
                                        font: Theme.type.bodySmall
                                        color: Theme.tovrin.muted
                                    }
                                    VaskIcon {
                                        visible: opens
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "chevron_right"
                                        size: 18
                                        color: Theme.tovrin.muted
                                    }
                                }
                            }
                        }
                    }

                    Column {
                        objectName: "invites-section"
                        visible: root.people !== null && root.people.invites.count > 0
                        width: parent.width
                        spacing: 4

                        SectionHeader {
                            width: parent.width
                            title: "Invited (" + (root.people ? root.people.invites.count : 0) + ")"
                        }
                        Text {
                            width: parent.width
                            text: "They have not accepted yet. Withdrawing stops the link in their email from working."
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Theme.type.bodySmall
                            color: Theme.tovrin.muted
                        }
                        Repeater {
                            model: root.people ? root.people.invites : null
                            delegate: VaskListTile {
                                required property string inviteId
                                required property string email
                                required property string inviteSubtitle
                                objectName: "invite-" + inviteId
                                width: content.width
                                title: email
                                subtitle: inviteSubtitle
                                leading: VaskIcon {
                                    name: "mail_outline"
                                    size: 22
                                    color: Theme.tovrin.muted
                                }
                                trailing: VaskIconButton {
                                    objectName: "revoke-invite-" + inviteId
                                    icon: "close"
                                    size: 36
                                    tooltip: "Withdraw invitation"
                                    accessibleName: "Withdraw the invitation to " + email
                                    pressHandler: root.sending ? null : () => root.withdraw(inviteId, email)
                                    Accessible.role: Accessible.Button
                                    Accessible.name: accessibleName
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Teams

// "Team" on a project's settings page: the way into People, Releases and Activity, or why
// sharing needs an account.
Column {
    id: root

    property Router router: null
    property string projectId
    property string projectName
    readonly property bool canManage: TeamAccess.revision >= 0 && TeamAccess.canManageProject(projectId)
    readonly property bool shared: TeamAccess.revision >= 0 && TeamAccess.isSharedProject(projectId)

    spacing: 12

    SectionHeader { width: parent.width; title: "Team" }

    VaskCard {
        objectName: "project-team-card"
        visible: root.canManage || root.shared
        width: parent.width
        contentPadding: 4
        Column {
            width: parent ? parent.width : 0
            VaskListTile {
                objectName: "project-people"
                visible: root.canManage
                width: parent.width
                title: "People"
                subtitle: root.shared ? "Who is on this project, and what they can do" : "Invite somebody to " + root.projectName
                leading: VaskIcon { name: "group"; size: 22; color: Theme.tovrin.muted }
                tapHandler: () => root.router.pushNamed("project-members", { id: root.projectId }, { name: root.projectName })
            }
            VaskListTile {
                objectName: "project-releases"
                width: parent.width
                title: "Releases"
                subtitle: "What is up for approval, and who it waits on"
                leading: VaskIcon { name: "verified"; size: 22; color: Theme.tovrin.muted }
                tapHandler: () => root.router.pushNamed("project-releases", { id: root.projectId }, { name: root.projectName })
            }
            VaskListTile {
                objectName: "project-activity"
                width: parent.width
                title: "Activity"
                subtitle: "What has happened lately"
                leading: VaskIcon { name: "history"; size: 22; color: Theme.tovrin.muted }
                tapHandler: () => VaskSheet.show(root, Qt.createComponent("qrc:/Tovrin/Teams/qml/ProjectActivitySheet.qml"),
                                                 { projectId: root.projectId, projectName: root.projectName })
            }
        }
    }

    VaskCard {
        objectName: "project-team-signed-out"
        visible: !root.canManage && !root.shared
        width: parent.width
        Text {
            width: parent ? parent.width : 0
            text: "Sign in to share this project with other people. Until then it belongs to whoever is signed in on this device."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.tovrin.muted
        }
    }
}

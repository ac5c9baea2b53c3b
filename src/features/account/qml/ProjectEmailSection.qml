import QtQuick
import Tovrin.Core
import Tovrin.Account

// "Email notifications" on a project's settings page: the address its review requests,
// mentions and release decisions go to. Nothing while signed out.
Column {
    id: section
    objectName: "project-email-section"

    property string projectId
    readonly property AccountEmailsNotifier emails: AccountEmailsNotifier

    visible: SyncStatusView.signedIn
    spacing: 12

    Component { id: projectSheet; ProjectEmailSheet {} }

    ProjectEmailChoice {
        id: choice
        emails: section.emails
        projectId: section.projectId
    }

    Timer {
        interval: 0
        running: true
        onTriggered: section.emails.startLoad()
    }

    SectionHeader { width: parent.width; title: "Email notifications" }

    VaskCard {
        width: parent.width
        contentPadding: 4
        VaskListTile {
            objectName: "project-notification-email"
            width: parent ? parent.width : 0
            enabled: choice.canChoose
            title: choice.title
            subtitle: choice.subtitle
            leading: VaskIcon { name: "mail"; size: 22; color: Theme.primary }
            trailing: VaskIcon { name: "chevron_right"; size: 18; color: Theme.onSurfaceVariant; visible: choice.canChoose }
            tapHandler: choice.canChoose ? () => VaskSheet.show(section, projectSheet, { projectId: section.projectId }) : null
            Accessible.role: Accessible.Button
            Accessible.name: title
        }
    }
}

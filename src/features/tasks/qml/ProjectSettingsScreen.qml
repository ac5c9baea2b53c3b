import QtQuick
import Tovrin.Core
import Tovrin.Tasks
import Tovrin.Account

// Everything about one project that is not day-to-day task work: its status, its task tags and
// the export. A project that is no longer listed leaves only a short page.
Rectangle {
    id: root
    objectName: "project-settings-screen"

    property Router router: null
    property string projectId

    color: Theme.surface

    ProjectSettingsState {
        id: settings
        objectName: "project-settings-state"
        projectId: root.projectId
    }

    VaskScaffold {
        anchors.fill: parent
        router: root.router
        title: settings.found ? "Project Settings · " + settings.projectName : "Project Settings"
        contentWidth: VaskContentWidth.Reading

        Item {
            VaskLoadState {
                objectName: "project-settings-load"
                anchors.fill: parent
                load: settings.loadState
                errorTitle: "This project could not be read"
                retryHandler: () => settings.retry()
            }
            Text {
                objectName: "project-settings-missing"
                visible: settings.loadState === LoadState.Ready && !settings.found
                anchors.centerIn: parent
                width: parent.width - 40
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "This project is no longer here."
                textFormat: Text.PlainText
                font: Theme.type.bodyLarge
                color: Theme.onSurfaceVariant
            }

            Flickable {
                objectName: "project-settings-list"
                visible: settings.loadState === LoadState.Ready && settings.found
                anchors.fill: parent
                contentHeight: sections.height + emailSection.height + 72
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                ProjectSettingsSections {
                    id: sections
                    x: 20
                    y: 8
                    width: parent.width - 40
                    settings: settings
                    router: root.router
                }
                ProjectEmailSection {
                    id: emailSection
                    x: 20
                    y: sections.y + sections.height + 24
                    width: parent.width - 40
                    projectId: root.projectId
                }
            }
        }
    }
}

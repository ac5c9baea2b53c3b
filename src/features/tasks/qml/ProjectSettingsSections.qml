import QtQuick
import Tovrin.Core
import Tovrin.Tasks
import Tovrin.Projects
import Tovrin.Teams

// The sections of the project settings page: "Project", the tag list and "Export".
Column {
    id: sections

    required property ProjectSettingsState settings
    property Router router: null

    spacing: 12

    function confirmDelete(tagId, name) {
        VaskDialogs.showVaskConfirm(sections, "Delete " + name + "?",
                                    "It comes off every task that has it. The tasks themselves are not touched.",
                                    "Delete", true, confirmed => {
            if (confirmed === true)
                sections.settings.deleteTag(tagId)
        })
    }

    Component { id: editorSheet; ProjectEditorSheet {} }

    SectionHeader { width: parent.width; title: "Project" }
    VaskCard {
        width: parent.width
        contentPadding: 4
        Column {
            width: parent ? parent.width : 0
            SettingsActionRow {
                objectName: "project-settings-edit"
                width: parent.width
                title: "Edit"
                subtitle: "Name, description and colour"
                locked: sections.settings.locked
                lockMessage: sections.settings.lockMessage
                tapHandler: () => VaskSheet.show(sections, editorSheet,
                                                 { projectId: sections.settings.projectId, projects: ProjectsNotifier },
                                                 () => {})
                lockedHandler: () => sections.settings.refuseLocked()
            }
            SettingsActionRow {
                objectName: "project-settings-versions"
                width: parent.width
                title: "Versions & release notes"
                subtitle: "What shipped, and what is still to ship"
                tapHandler: () => sections.router.pushNamed("project-versions", { id: sections.settings.projectId })
            }
            SettingsActionRow {
                objectName: "project-settings-activate"
                visible: sections.settings.status !== "active"
                width: parent.width
                title: "Make active"
                subtitle: "Counts against your work-in-progress cap"
                locked: sections.settings.locked
                lockMessage: sections.settings.lockMessage
                tapHandler: () => sections.settings.activate()
                lockedHandler: () => sections.settings.refuseLocked()
            }
            SettingsActionRow {
                objectName: "project-settings-park"
                visible: sections.settings.status !== "parked"
                width: parent.width
                title: "Park"
                subtitle: "Keeps everything, stops competing for attention"
                locked: sections.settings.locked
                lockMessage: sections.settings.lockMessage
                tapHandler: () => sections.settings.park()
                lockedHandler: () => sections.settings.refuseLocked()
            }
            SettingsActionRow {
                objectName: "project-settings-archive"
                visible: sections.settings.status !== "archived"
                width: parent.width
                title: "Archive"
                subtitle: "Hides it from the working list"
                locked: sections.settings.locked
                lockMessage: sections.settings.lockMessage
                tapHandler: () => sections.settings.archive()
                lockedHandler: () => sections.settings.refuseLocked()
            }
        }
    }

    SectionHeader {
        objectName: "project-settings-tags-title"
        width: parent.width
        title: sections.settings.tagsLoad === LoadState.Ready ? "Tags (" + sections.settings.tags.count + ")" : "Tags"
    }
    VaskLoadState {
        objectName: "project-settings-tags-load"
        width: parent.width
        compact: true
        load: sections.settings.tagsLoad
        errorTitle: "This project\u2019s tags could not be read"
        retryHandler: () => sections.settings.retryTags()
    }
    Text {
        objectName: "project-settings-no-tags"
        visible: sections.settings.tagsLoad === LoadState.Ready && sections.settings.tags.count === 0
        width: parent.width
        text: "No tags yet. They are shared across this project."
        textFormat: Text.PlainText
        font: Theme.type.bodyMedium
        color: Theme.tovrin.muted
        wrapMode: Text.Wrap
    }
    VaskReorderableList {
        objectName: "project-settings-tag-list"
        visible: sections.settings.tagsLoad === LoadState.Ready && sections.settings.tags.count > 0
        width: parent.width
        height: contentHeight
        spacing: 8
        rows: sections.settings.tags
        rowDelegate: Component {
            TagManagerRow {
                renameHandler: (tagId, name) => sections.settings.renameTag(tagId, name)
                deleteHandler: (tagId, name) => sections.confirmDelete(tagId, name)
            }
        }
        onReordered: (from, to) => sections.settings.reorderTags(from, to)
    }
    VaskButton {
        objectName: "project-settings-add-tag"
        width: parent.width
        label: "Add a tag"
        emphasis: VaskButtonEmphasis.Secondary
        pressHandler: () => VaskSheet.show(sections, Qt.createComponent("qrc:/Tovrin/Tasks/qml/TaskTagEditorSheet.qml"),
                                           { projectId: sections.settings.projectId })
        Accessible.role: Accessible.Button
        Accessible.name: label
    }

    SectionHeader { width: parent.width; title: "Export" }
    VaskCard {
        width: parent.width
        contentPadding: 4
        SettingsActionRow {
            objectName: "project-settings-export"
            width: parent ? parent.width : 0
            title: "Export project"
            subtitle: "Text, or a zip when tasks have attached files"
            tapHandler: () => VaskSheet.show(sections, Qt.createComponent("qrc:/Tovrin/Tasks/qml/ProjectExportSheet.qml"),
                                             { projectId: sections.settings.projectId })
        }
    }
    Text {
        width: parent.width
        text: "Exports the whole project or one phase. Without attachments it shares a .txt task list; with attachments it shares a zip containing that same task list and the files. Attachments are never synced."
        textFormat: Text.PlainText
        font: Theme.type.bodySmall
        color: Theme.tovrin.muted
        wrapMode: Text.Wrap
    }

    ProjectTeamSection {
        objectName: "project-team-section"
        width: parent.width
        router: sections.router
        projectId: sections.settings.projectId
        projectName: sections.settings.projectName
    }
}

import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Projects

// The one project tag catalog that every project shares: add, rename in place, delete, reorder.
VaskSheetLayout {
    id: root

    property ProjectsNotifier projects: null

    function add() {
        const name = newTagField.text.trim()
        if (name.length === 0)
            return
        root.projects.addTag(name, (entry, refusal) => {
            if (entry !== null)
                newTagField.text = ""
            newTagField.errorText = refusal
        })
    }
    function confirmDelete(tagId, name) {
        const notifier = root.projects
        const count = notifier.usageCount(name)
        const message = count > 0
            ? "It comes off " + count + " " + (count === 1 ? "project" : "projects") + ". The projects themselves are not touched."
            : "Nothing is using it."
        VaskDialogs.showVaskConfirm(root, "Delete " + name + "?", message, "Delete", true, confirmed => {
            if (confirmed === true)
                notifier.removeTag(tagId)
        })
    }

    objectName: "project-tag-manager-sheet"
    title: "Project tags"
    subtitle: "Shared across every project."

    // A catalog that could not be read is not "No tags yet".
    VaskLoadState {
        objectName: "project-tag-manager-load"
        width: parent ? parent.width : implicitWidth
        compact: true
        load: root.projects ? root.projects.tagsLoad : LoadState.Loading
        errorTitle: "The tags could not be read"
        retryHandler: () => root.projects.retry()
    }
    Text {
        objectName: "project-tag-manager-empty"
        visible: root.projects !== null && root.projects.tagsLoad === LoadState.Ready && root.projects.tagCatalog.count === 0
        text: "No tags yet. Add one below and it becomes available to every project."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium
        color: Theme.onSurfaceVariant
    }
    VaskReorderableList {
        objectName: "project-tag-manager-list"
        visible: count > 0 && root.projects.tagsLoad === LoadState.Ready
        scrolls: false
        spacing: 8
        handleWidth: 34
        handleIconSize: 18
        rows: root.projects ? root.projects.tagCatalog : null
        rowKey: (row, index) => "project-tag-manager-" + row.tagId
        handleKey: (row, index) => "project-tag-handle-" + row.tagId
        onReordered: (from, to) => root.projects.moveTag(from, to)
        rowDelegate: Component {
            ProjectTagManagerRow {
                projects: root.projects
                renameHandler: (id, name) => root.projects.renameTagById(id, name)
                deleteHandler: root.confirmDelete
            }
        }
    }

    footer: RowLayout {
        spacing: 8
        VaskTextField {
            id: newTagField
            objectName: "project-tag-new"
            Layout.fillWidth: true
            hint: "New tag"
            submitHandler: () => root.add()
            // A refusal stands until the name is typed again.
            changeHandler: () => newTagField.errorText = ""
            Accessible.role: Accessible.EditableText
            Accessible.name: hint
        }
        VaskIconButton {
            objectName: "project-tag-add"
            icon: "add"
            tooltip: "Add tag"
            Accessible.role: Accessible.Button
            Accessible.name: tooltip
            pressHandler: root.add
        }
    }
}

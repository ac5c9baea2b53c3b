import QtQuick
import Tovrin.Core
import Tovrin.Projects

// The changes that apply to one whole project: edit, make active, park, archive, delete. It shows
// the project as it was when the sheet opened.
VaskSheetLayout {
    id: root

    // {id, key, name, status}
    property var project: ({})
    property ProjectsNotifier projects: null
    property var editHandler: null
    readonly property bool locked: projects !== null && !projects.canWrite(project.id)
    readonly property string lockMessage: projects !== null ? projects.writeRefusal(project.id) : ""
    // Deleting a shared project is the owner's alone.
    readonly property string deleteRefusal: projects !== null ? projects.deleteRefusal(project.id) : ""

    // Closes the sheet first, then runs the change.
    function closeThen(action) {
        const notifier = root.projects
        const id = root.project.id
        VaskSheet.close(root)
        action(notifier, id)
    }
    function confirmDelete() {
        VaskDialogs.showVaskConfirm(root, "Delete " + root.project.name + "?",
                                    "Its tasks, subtasks and planned time go with it. This cannot be undone.",
                                    "Delete", true, confirmed => {
            if (confirmed === true)
                root.closeThen((notifier, id) => notifier.removeProject(id))
        })
    }

    objectName: "project-actions-sheet"
    title: project.name || ""
    subtitle: project.key || ""

    component Entry: LockedAction {
        id: entry
        property string key
        property string icon
        property string title
        property string explanation
        property var action: null
        property color iconColor: Theme.onSurfaceVariant
        locked: root.locked
        message: root.lockMessage
        VaskListTile {
            objectName: "project-action-" + entry.key
            title: entry.title
            subtitle: entry.explanation
            tapHandler: () => entry.run(entry.action)
            Accessible.role: Accessible.Button
            Accessible.name: entry.title
            leading: VaskIcon { name: entry.icon; size: 22; color: entry.iconColor }
        }
    }

    Entry {
        key: "edit"
        icon: "edit"
        title: "Edit"
        explanation: "Name, description and colour"
        action: () => {
            const open = root.editHandler
            root.closeThen((notifier, id) => { if (typeof open === "function") open(id) })
        }
    }
    Entry {
        visible: root.project.status !== "active"
        key: "activate"
        icon: "play_circle_outline"
        title: "Make active"
        explanation: "Counts against your work-in-progress cap"
        action: () => root.closeThen((notifier, id) => notifier.changeStatus(id, "active"))
    }
    Entry {
        visible: root.project.status !== "parked"
        key: "park"
        icon: "pause_circle_outline"
        title: "Park"
        explanation: "Keeps everything, stops competing for attention"
        action: () => root.closeThen((notifier, id) => notifier.changeStatus(id, "parked"))
    }
    Entry {
        visible: root.project.status !== "archived"
        key: "archive"
        icon: "inventory_2"
        title: "Archive"
        explanation: "Hides it from the working list"
        action: () => root.closeThen((notifier, id) => notifier.changeStatus(id, "archived"))
    }
    Item {
        objectName: "project-actions-divider"
        height: 17
        Rectangle { anchors.centerIn: parent; width: parent.width; height: 1; color: Theme.outlineVariant }
    }
    Entry {
        key: "delete"
        icon: "delete_outline"
        iconColor: Theme.error
        title: "Delete"
        locked: root.deleteRefusal.length > 0
        message: root.deleteRefusal
        explanation: root.deleteRefusal.length > 0 && !root.locked ? root.deleteRefusal
                                                                    : "Removes its tasks and planned time too"
        action: root.confirmDelete
    }
}

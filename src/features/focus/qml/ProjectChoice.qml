import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Focus

// The project the next session is for: shows the selection and opens the list of active
// projects.
VaskCard {
    id: root
    objectName: "focus-project-choice"
    contentPadding: 16
    tapHandler: () => VaskSheet.show(root, root.projectSheet, {}, id => {
        if (id !== undefined)
            FocusNotifier.selectProject(id)
    })
    Accessible.role: Accessible.ComboBox
    Accessible.name: "Project: " + FocusNotifier.selectedProjectLabel

    RowLayout {
        spacing: 12
        VaskIcon {
            name: "folder"
            outlined: true
            size: 22
            color: Theme.primary
        }
        Text {
            objectName: "focus-project-label"
            Layout.fillWidth: true
            text: FocusNotifier.selectedProjectLabel
            textFormat: Text.PlainText
            font: Theme.type.bodyLarge
            color: Theme.onSurface
            elide: Text.ElideRight
        }
        VaskIcon {
            name: "expand_more"
            size: 22
            color: Theme.onSurfaceVariant
        }
    }

    // Held in a property: the card's default property takes its one content item.
    readonly property Component projectSheet: Component {
        VaskSheetLayout {
            id: sheet
            title: "Project"
            subtitle: "Choose the active project to work on."
            Repeater {
                model: FocusNotifier.projects
                VaskListTile {
                    required property string projectId
                    required property string label
                    objectName: "focus-project-option"
                    title: label
                    titleColor: projectId === FocusNotifier.selectedProjectId ? Theme.primary : Theme.onSurface
                    tapHandler: () => VaskSheet.close(sheet, projectId)
                    Accessible.role: Accessible.ListItem
                    Accessible.name: label
                }
            }
        }
    }
}

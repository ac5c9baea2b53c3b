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
            Column {
                spacing: 8
                Repeater {
                    model: FocusNotifier.projects
                    VaskCard {
                        required property string projectId
                        required property string label
                        readonly property bool chosen: projectId === FocusNotifier.selectedProjectId
                        objectName: "focus-project-option"
                        width: parent ? parent.width : 0
                        contentPadding: 16
                        borderColor: chosen ? Theme.primary : undefined
                        tapHandler: () => VaskSheet.close(sheet, projectId)
                        Accessible.role: Accessible.Button
                        Accessible.name: label
                        RowLayout {
                            spacing: 12
                            Text {
                                Layout.fillWidth: true
                                text: label
                                textFormat: Text.PlainText
                                font: Theme.type.titleSmall
                                color: chosen ? Theme.primary : Theme.onSurface
                                elide: Text.ElideRight
                            }
                            VaskIcon {
                                visible: chosen
                                name: "check"
                                size: 20
                                color: Theme.primary
                            }
                        }
                    }
                }
            }
        }
    }
}

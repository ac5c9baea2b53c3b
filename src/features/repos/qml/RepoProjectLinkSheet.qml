import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Repos

// Chooses the project whose task keys a repository's commits match. Closes with the chosen
// project id; closing it any other way yields nothing.
VaskSheetLayout {
    id: sheet
    objectName: "repo-link-sheet"

    property string fullName
    property string currentProjectId
    // {id, name, key} of every project.
    property var projects: []
    // The repository's current project, else the only project.
    property string chosenId: currentProjectId.length > 0 ? currentProjectId
                                                          : (projects.length === 1 ? projects[0].id : "")

    title: "Link to project"
    subtitle: sheet.fullName

    Text {
        width: parent ? parent.width : 0
        text: "Commits from this repository will become evidence for tasks in the project you choose."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium
        color: Theme.onSurfaceVariant
    }

    Repeater {
        model: sheet.projects
        delegate: VaskCard {
            id: card
            required property var modelData
            readonly property bool chosen: modelData.id === sheet.chosenId

            objectName: "link-project-" + modelData.id
            width: parent ? parent.width : 0
            contentPadding: 14
            borderColor: chosen ? Theme.primary : undefined
            tapHandler: () => sheet.chosenId = card.modelData.id
            accessibleName: modelData.name
            accessibleSelectable: true
            accessibleSelected: chosen

            RowLayout {
                width: parent ? parent.width : 0
                spacing: 12
                VaskIcon {
                    name: card.chosen ? "check_circle" : "radio_button_unchecked"
                    size: 22
                    color: card.chosen ? Theme.primary : Theme.onSurfaceVariant
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        width: parent.width
                        text: card.modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Theme.type.titleSmall
                        color: Theme.onSurface
                    }
                    Text {
                        width: parent.width
                        text: card.modelData.key
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Theme.type.bodySmall
                        color: Theme.tovrin.muted
                    }
                }
            }
        }
    }

    footer: VaskButton {
        objectName: "link-repository-confirm"
        label: "Link repository"
        pressHandler: sheet.chosenId.length > 0 ? () => VaskSheet.close(sheet, sheet.chosenId) : null
        Accessible.role: Accessible.Button
        Accessible.name: label
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Projects

// One row of the working list: a status group's title, or up to two of its cards side by side.
Item {
    id: root

    required property string kind
    required property string title
    required property string groupKey
    required property var cards
    property int columns: 1
    property var openHandler: null
    property var actionsHandler: null

    implicitHeight: kind === "header" ? header.implicitHeight : cardRow.height + 8

    SectionHeader {
        id: header
        objectName: "project-group-" + root.groupKey
        visible: root.kind === "header"
        width: parent.width
        title: root.title
        rightInset: 0
    }
    Row {
        id: cardRow
        visible: root.kind === "cards"
        spacing: 8
        Repeater {
            model: root.kind === "cards" ? root.cards : []
            StaggeredEntry {
                id: entry
                required property var modelData
                // Its place within its group.
                index: modelData.index
                width: (root.width - cardRow.spacing * (root.columns - 1)) / root.columns
                height: card.implicitHeight
                ProjectCard {
                    id: card
                    width: entry.width
                    projectId: entry.modelData.projectId
                    name: entry.modelData.name
                    projectKey: entry.modelData.projectKey
                    description: entry.modelData.description
                    projectColor: entry.modelData.color
                    status: entry.modelData.status
                    health: entry.modelData.health
                    openCount: entry.modelData.openCount
                    doneCount: entry.modelData.doneCount
                    tags: entry.modelData.tags
                    countsRead: ProjectsNotifier.countsLoad === LoadState.Ready
                    healthRead: ProjectsNotifier.healthLoad === LoadState.Ready
                    access: entry.modelData.access
                    tapHandler: () => root.openHandler(entry.modelData.projectId)
                    longPressHandler: () => root.actionsHandler(entry.modelData.projectId)
                }
            }
        }
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Projects

// A status group: its title, then its cards in the adaptive grid. Left out when empty.
Column {
    id: root

    property string title
    property string groupKey
    property KeyedListModel model
    property var openHandler: null
    property var actionsHandler: null

    objectName: "project-group-" + groupKey
    visible: model !== null && model.count > 0
    spacing: 0

    SectionHeader {
        width: parent.width
        title: root.title
        rightInset: 0
    }
    VaskAdaptiveGrid {
        id: grid
        width: parent.width
        Repeater {
            model: root.model
            StaggeredEntry {
                id: entry
                required property var model
                required property string projectId
                required property string name
                required property string projectKey
                required property string description
                required property color color
                required property string status
                required property string health
                required property int openCount
                required property int doneCount
                required property var tags
                // Its place within its group; the adaptive grid sets the width.
                index: model.index
                height: card.implicitHeight
                ProjectCard {
                    id: card
                    width: entry.width
                    projectId: entry.projectId
                    name: entry.name
                    projectKey: entry.projectKey
                    description: entry.description
                    projectColor: entry.color
                    status: entry.status
                    health: entry.health
                    openCount: entry.openCount
                    doneCount: entry.doneCount
                    tags: entry.tags
                    tapHandler: () => root.openHandler(entry.projectId)
                    longPressHandler: () => root.actionsHandler(entry.projectId)
                }
            }
        }
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Teams

// "Activity": what happened in one project, newest first.
Rectangle {
    id: root
    objectName: "activity-screen"

    property Router router: null
    property string projectId
    property string projectName
    readonly property ActivityNotifier activity: view.notifier

    color: Theme.surface

    ActivityViewState { id: view; projectId: root.projectId }

    VaskScaffold {
        anchors.fill: parent
        router: root.router
        title: "Activity"
        contentWidth: VaskContentWidth.Working

        Flickable {
            objectName: "activity-list"
            contentHeight: list.height + 48
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ActivityList {
                id: list
                x: 20
                y: 8
                width: parent.width - 40
                activity: root.activity
                projectName: root.projectName
            }
        }
    }
}

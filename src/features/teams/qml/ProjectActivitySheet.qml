import QtQuick
import Tovrin.Core
import Tovrin.Teams

// The project's activity as a sheet. Open it for a project:
//
//     VaskSheet.show(item, Qt.createComponent("qrc:/Tovrin/Teams/qml/ProjectActivitySheet.qml"),
//                    { projectId: id, projectName: name })
VaskSheetLayout {
    id: sheet
    objectName: "project-activity-sheet"

    property string projectId
    property string projectName
    readonly property ActivityNotifier activity: view.notifier

    title: "Activity"
    subtitle: projectName

    ActivityViewState { id: view; projectId: sheet.projectId }

    ActivityList {
        activity: sheet.activity
        projectName: sheet.projectName
    }
}

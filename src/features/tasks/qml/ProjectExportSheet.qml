import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// "Export project": the whole project or one open phase, as a text file or, with attached
// files, as a zip. Open it for a project id:
//
//     VaskSheet.show(item, Qt.createComponent("qrc:/Tovrin/Tasks/qml/ProjectExportSheet.qml"),
//                    { projectId: id })
VaskSheetLayout {
    id: sheet
    objectName: "project-export-sheet"

    property alias projectId: exportModel.projectId
    readonly property ProjectExportSheetModel model: exportModel

    title: "Export project"
    subtitle: "Text by itself, or a zip when files are attached"

    ProjectExportSheetModel {
        id: exportModel
        onCloseRequested: VaskSheet.dismiss(sheet)
    }

    Column {
        spacing: 14

        VaskLoadState {
            objectName: "export-load"
            width: parent.width
            compact: true
            load: exportModel.loadState
            errorTitle: "This project's tasks and files could not be read"
            retryHandler: () => exportModel.retry()
        }

        Text {
            objectName: "export-note"
            width: parent.width
            visible: exportModel.loadState === LoadState.Ready
            text: exportModel.note
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }

        ProjectExportProgress {
            objectName: "export-progress"
            width: parent.width
            visible: exportModel.loadState === LoadState.Ready && exportModel.packaging
            text: exportModel.progressText
            value: exportModel.progressValue
            known: exportModel.progressKnown
        }

        ProjectExportChoiceList {
            objectName: "export-all-card"
            width: parent.width
            visible: exportModel.loadState === LoadState.Ready && !exportModel.packaging
            exportModel: exportModel
            accepts: index => index === 0
        }

        Text {
            objectName: "export-phase-heading"
            width: parent.width
            visible: exportModel.loadState === LoadState.Ready && !exportModel.packaging && exportModel.hasOpenPhases
            text: "One phase"
            textFormat: Text.PlainText
            font: Theme.type.titleSmall
            color: Theme.onSurface
        }

        ProjectExportChoiceList {
            objectName: "export-phase-card"
            width: parent.width
            visible: exportModel.loadState === LoadState.Ready && !exportModel.packaging && exportModel.hasOpenPhases
            exportModel: exportModel
            accepts: index => index > 0
        }

        Text {
            objectName: "export-footnote"
            width: parent.width
            text: "Every export includes task text in roadmap order. It records each task id, title, notes and nesting under its scope • phase heading, so files in a zip can be traced back after extraction."
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }
}

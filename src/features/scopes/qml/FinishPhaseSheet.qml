import QtQuick
import Tovrin.Core
import Tovrin.Scopes

// Confirms that a phase is finished and chooses the version it ships in. Closes with
// { versionId } ("" for none), or is dismissed without an answer.
VaskSheetLayout {
    id: sheet

    property ScopesNotifier notifier
    property string phaseName
    property int done: 0
    property int total: 0
    property string initialVersionId

    objectName: "finish-phase-sheet"
    title: "Finish " + phaseName + "?"

    Text {
        objectName: "finish-phase-summary"
        width: parent.width
        text: RoadmapFormat.finishSummary(sheet.done, sheet.total)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium
        color: Theme.onSurfaceVariant
    }

    VersionChoice {
        id: version
        objectName: "finish-phase-version"
        width: parent.width
        notifier: sheet.notifier
        label: "Ships in"
        chosenId: sheet.initialVersionId
    }

    footer: VaskButton {
        objectName: "finish-phase-confirm"
        label: "Finish phase"
        pressHandler: () => VaskSheet.close(sheet, { versionId: version.chosenId })
    }
}

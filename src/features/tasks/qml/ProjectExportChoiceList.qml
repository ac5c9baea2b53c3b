import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// A card with the export choices whose rows `accepts(index)` lets through.
VaskCard {
    id: card

    property ProjectExportSheetModel exportModel
    property var accepts: index => true

    contentPadding: 4

    Column {
        width: card.width - 2 * card.contentPadding

        Repeater {
            model: card.exportModel ? card.exportModel.choices : null
            delegate: ProjectExportChoice {
                required property var model
                required property int index
                // Rows of the other card are hidden here and carry no key.
                visible: card.accepts(index)
                objectName: !visible ? "" : model.isPhase ? "export-choice-" + model.phaseId : "export-choice-all"
                width: parent ? parent.width : 0
                title: model.title
                subtitle: model.summary
                phaseId: model.phaseId
                choiceEnabled: model.enabled
                onChosen: (phaseId, origin) => card.exportModel.choose(phaseId, origin)
            }
        }
    }
}

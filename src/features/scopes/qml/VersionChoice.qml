import QtQuick
import Tovrin.Core
import Tovrin.Scopes

// A label and one chip per version of the project, newest first; at most one is chosen and
// tapping the chosen one clears the choice. Shows nothing while the project has no version.
Column {
    id: choice

    property ScopesNotifier notifier
    property string label
    property string chosenId
    readonly property KeyedListModel choices: notifier ? notifier.versionChoices : null

    visible: choices !== null && choices.count > 0
    spacing: 8
    topPadding: 8

    Text {
        text: choice.label
        textFormat: Text.PlainText
        font: Theme.type.labelLarge
        color: Theme.onSurface
    }
    Flow {
        width: parent.width
        spacing: 8
        Repeater {
            model: choice.choices
            delegate: VaskChip {
                required property var modelData
                objectName: "version-choice-" + modelData.versionId
                label: modelData.label
                selected: choice.chosenId === modelData.versionId
                selectionHandler: on => choice.chosenId = on ? modelData.versionId : ""
            }
        }
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// The phase bar and the tag bar of the composer, shown while its field has focus. Chips take no
// focus, so tapping them keeps the field focused.
Item {
    id: bars

    required property TaskTreeNotifier tree
    property bool open: false
    readonly property bool hasPhases: tree.composerPhaseNote.length > 0 || tree.composerPhases.count > 0
    readonly property bool hasTags: tree.composerTags.count > 0

    implicitHeight: open ? column.implicitHeight : 0
    height: implicitHeight
    clip: true
    Behavior on implicitHeight { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

    Column {
        id: column
        anchors.bottom: parent.bottom
        width: parent.width
        spacing: 6
        bottomPadding: 4

        Text {
            objectName: "composer-phase-disclaimer"
            visible: bars.tree.composerPhaseNote.length > 0
            x: 8
            text: bars.tree.composerPhaseNote
            textFormat: Text.PlainText
            font: Theme.type.labelSmall
            color: Theme.tovrin.muted
        }
        Flickable {
            visible: bars.tree.composerPhaseNote.length === 0 && bars.tree.composerPhases.count > 0
            width: parent.width
            height: visible ? phaseRow.height : 0
            contentWidth: phaseRow.width
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            Row {
                id: phaseRow
                x: 8
                spacing: 6
                Repeater {
                    model: bars.tree.composerPhases
                    VaskChip {
                        required property var modelData
                        objectName: "composer-phase-" + modelData.id
                        label: modelData.label
                        selected: modelData.selected
                        selectionHandler: () => bars.tree.toggleComposerPhase(modelData.id)
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: label
                    }
                }
            }
        }
        Flickable {
            visible: bars.hasTags
            width: parent.width
            height: visible ? tagRow.height : 0
            contentWidth: tagRow.width + 16
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            Row {
                id: tagRow
                x: 8
                spacing: 6
                Repeater {
                    model: bars.tree.composerTags
                    VaskChip {
                        required property var modelData
                        objectName: "composer-tag-" + modelData.id
                        label: modelData.name
                        accentColor: modelData.color
                        selected: modelData.selected
                        selectionHandler: () => bars.tree.toggleComposerTag(modelData.id)
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: label
                    }
                }
            }
        }
    }
}

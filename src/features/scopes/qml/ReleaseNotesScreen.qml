import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Scopes
import Tovrin.Teams

// A version's release notes: the body with Write and Preview, then the entries drafted from
// what shipped, grouped by phase and kind, each editable in place.
VaskScaffold {
    id: root
    objectName: "release-notes-screen"

    property string projectId
    property string versionId
    // The program's router, for the approval section's pages; the page itself goes back through
    // the stack it was pushed on.
    property var appRouter: null
    readonly property ReleaseNotesScreenModel model: screenModel

    title: screenModel.title
    contentWidth: VaskContentWidth.Working
    actions: [
        VaskIconButton {
            objectName: "draft-release-notes"
            icon: "auto_awesome"
            tooltip: "Draft from what shipped"
            pressHandler: () => screenModel.draft()
            Accessible.role: Accessible.Button
            Accessible.name: tooltip
        },
        VaskIconButton {
            id: exportButton
            objectName: "export-release-notes"
            icon: "ios_share"
            tooltip: "Export as markdown"
            pressHandler: () => screenModel.exportMarkdown(exportButton)
            Accessible.role: Accessible.Button
            Accessible.name: tooltip
        }
    ]

    // The scaffold's children are its body; the model lives beside it.
    resources: [
        ReleaseNotesScreenModel {
            id: screenModel
            projectId: root.projectId
            versionId: root.versionId
        }
    ]

    Item {
        VaskLoadState {
            objectName: "release-notes-load"
            anchors.fill: parent
            load: screenModel.loadState
            errorTitle: "These release notes could not be read"
            retryHandler: () => screenModel.retry()
        }

        Flickable {
            id: list
            objectName: "release-notes-list"
            anchors.fill: parent
            visible: screenModel.loadState === LoadState.Ready
            clip: true
            contentWidth: width
            contentHeight: column.height + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: VaskScrollBar {}

            Column {
                id: column
                x: 20
                width: list.width - 40
                spacing: 8

                VersionApprovalSection {
                    width: parent.width
                    router: root.appRouter
                    projectId: root.projectId
                    versionId: root.versionId
                    versionName: screenModel.title
                    releaseNotes: () => screenModel.body
                }

                ReleaseNotesHeader {
                    width: parent.width
                    model: screenModel
                }

                // Rows change one by one (never a reset), so a card being edited keeps its field.
                Repeater {
                    model: screenModel.rows
                    delegate: Loader {
                        id: row
                        required property string rowKind
                        required property string label
                        required property string noteId
                        required property string summary
                        required property string taskKey
                        width: column.width
                        sourceComponent: rowKind === "entry" ? entryRow : rowKind === "phase" ? phaseRow : kindRow

                        Component {
                            id: phaseRow
                            Item {
                                implicitHeight: phaseHeader.implicitHeight + 12
                                SectionHeader {
                                    id: phaseHeader
                                    y: 12
                                    width: parent.width
                                    title: row.label
                                    rightInset: 0
                                }
                            }
                        }
                        Component {
                            id: kindRow
                            Text {
                                text: row.label
                                textFormat: Text.PlainText
                                font.family: Theme.type.labelLarge.family
                                font.pixelSize: Theme.type.labelLarge.pixelSize
                                font.weight: 700
                                color: Theme.onSurfaceVariant
                                topPadding: 4
                            }
                        }
                        Component {
                            id: entryRow
                            EditableReleaseNoteCard {
                                objectName: "release-note-" + row.noteId
                                noteId: row.noteId
                                summary: row.summary
                                taskKey: row.taskKey
                                saveHandler: text => screenModel.saveEntry(row.noteId, text)
                                refusals: screenModel
                                removeHandler: () => screenModel.removeEntry(row.noteId)
                            }
                        }
                    }
                }
            }
        }
    }
}

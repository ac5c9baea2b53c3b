import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// One project: colour bar, name and key, description, health and tags, task summary. Taps and
// long presses (or right clicks) only when their handlers are given.
VaskCard {
    id: root

    property string projectId
    property string name
    property string projectKey
    property string description
    property color projectColor
    property string status: "active"
    property string health: "moving"
    property int openCount: 0
    property int doneCount: 0
    property var tags: []
    // False while the task counts cannot be read: the card shows no number for them.
    property bool countsRead: true
    // False while the health cannot be read (it needs the tasks and the focus sessions).
    property bool healthRead: countsRead
    // "shared", "viewOnly", "ended" (the access ended, the project is still here), or "" for the
    // user's own project.
    property string access: ""
    readonly property string accessLabel: access === "viewOnly" ? "View only" : access === "ended" ? "Access ended"
                                        : access === "shared" ? "Shared" : ""

    objectName: "project-card-" + projectId
    contentPadding: 0
    Accessible.role: Accessible.Button
    Accessible.name: (projectKey.length > 0 ? name + ", " + projectKey : name)
                     + (accessLabel.length > 0 ? ", " + accessLabel : "")

    RowLayout {
        spacing: 0
        implicitHeight: column.implicitHeight + 32

        Rectangle {
            Layout.fillHeight: true
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            Layout.leftMargin: 14
            implicitWidth: 4
            radius: 2
            color: root.projectColor
        }
        ColumnLayout {
            id: column
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.leftMargin: 12
            spacing: 8

            // A plain row: a layout kept the key where an empty name had left it when the name
            // arrived after the card was laid out (the reorder list sets its rows late).
            Row {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    width: Math.max(0, Math.min(implicitWidth, parent.width - keyText.implicitWidth - 8))
                    text: root.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Theme.type.titleMedium
                    color: Theme.onSurface
                }
                Text {
                    id: keyText
                    objectName: "project-key-" + root.projectId
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.projectKey
                    textFormat: Text.PlainText
                    font: Theme.identifier()
                    color: root.projectColor
                }
            }
            Text {
                Layout.fillWidth: true
                visible: root.description.length > 0
                text: root.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font: Theme.type.bodySmall
                color: Theme.onSurfaceVariant
            }
            Flow {
                Layout.fillWidth: true
                spacing: 6
                ProjectHealthBadge { health: root.health; visible: root.healthRead }
                Row {
                    objectName: "project-access-" + root.projectId
                    visible: root.accessLabel.length > 0
                    height: 24
                    spacing: 4
                    VaskIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: root.access === "viewOnly" ? "visibility" : root.access === "ended" ? "block" : "group"
                        size: 14
                        color: Theme.onSurfaceVariant
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.accessLabel.toUpperCase()
                        textFormat: Text.PlainText
                        font: Theme.type.labelSmall
                        color: Theme.onSurfaceVariant
                    }
                }
                Repeater {
                    model: root.tags
                    ProjectTagBadge {
                        required property var modelData
                        name: modelData.name
                        label: modelData.label
                        tint: modelData.color
                    }
                }
                Text {
                    visible: root.status !== "active"
                    height: 24
                    verticalAlignment: Text.AlignVCenter
                    text: root.status === "parked" ? "PARKED" : "ARCHIVED"
                    font: Theme.type.labelSmall
                    color: Theme.onSurfaceVariant
                }
            }
            Text {
                objectName: "project-task-summary-" + root.projectId
                visible: root.countsRead
                text: root.openCount + " open · " + root.doneCount + " complete"
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: Theme.onSurfaceVariant
            }
        }
    }
}

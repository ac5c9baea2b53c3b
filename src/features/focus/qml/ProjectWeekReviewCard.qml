import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// One project's week; a tap opens the project.
VaskCard {
    id: root
    required property string projectId
    required property string name
    required property string key
    required property color projectColor
    required property string trackedLine
    required property string alignedLine
    property var openHandler: null

    objectName: "review-project-card"
    contentPadding: 16
    tapHandler: () => { if (typeof openHandler === "function") openHandler(projectId) }
    Accessible.role: Accessible.Button
    Accessible.name: name

    Column {
        spacing: 4
        RowLayout {
            width: parent.width
            spacing: 10
            Rectangle {
                implicitWidth: 4
                implicitHeight: 18
                radius: 2
                color: root.projectColor
            }
            Text {
                Layout.fillWidth: true
                text: root.name
                textFormat: Text.PlainText
                font: Theme.type.titleSmall
                color: Theme.onSurface
                elide: Text.ElideRight
            }
            Text {
                text: root.key
                textFormat: Text.PlainText
                font: Theme.identifier(12)
                color: root.projectColor
            }
        }
        Text {
            width: parent.width
            text: root.trackedLine
            textFormat: Text.PlainText
            font: Theme.type.bodyMedium
            color: Theme.onSurface
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            text: root.alignedLine
            textFormat: Text.PlainText
            font: Theme.type.bodySmall
            color: Theme.tovrin.muted
            elide: Text.ElideRight
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovrin.Core

// One step of the guide: what the area is for, where it is, what to do, and what to know.
Flickable {
    id: view
    required property string stepId
    required property string title
    required property string body
    required property string where
    required property var tips
    required property string note
    required property string icon
    property bool compact: false

    objectName: "tutorial-step-" + stepId
    contentWidth: width
    contentHeight: column.implicitHeight + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    ScrollBar.vertical: VaskScrollBar {}

    Accessible.role: Accessible.Pane
    Accessible.name: view.title

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: view.width - 40
        spacing: 0

        Rectangle {
            readonly property real side: view.compact ? 54 : 64
            implicitWidth: side
            implicitHeight: side
            radius: 20
            color: Theme.primaryContainer
            VaskIcon {
                anchors.centerIn: parent
                name: view.icon
                size: parent.side * 0.45
                color: Theme.onPrimaryContainer
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 16
            text: view.title
            textFormat: Text.PlainText
            font: Theme.type.titleLarge
            color: Theme.onSurface
            wrapMode: Text.Wrap
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: view.body
            textFormat: Text.PlainText
            font: Theme.type.bodyMedium
            lineHeight: 1.4
            color: Theme.tovrin.muted
            wrapMode: Text.Wrap
        }
        VaskCard {
            Layout.fillWidth: true
            Layout.topMargin: 16
            contentPadding: 14
            cardRadius: 16
            level: VaskSurfaceLevel.Raised
            RowLayout {
                spacing: 10
                VaskIcon { name: "place"; size: 20; color: Theme.primary }
                Text {
                    objectName: "tutorial-where-" + view.stepId
                    Layout.fillWidth: true
                    text: view.where
                    textFormat: Text.PlainText
                    font: Theme.type.labelLarge
                    color: Theme.primary
                    wrapMode: Text.Wrap
                }
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 20
            text: "What to do"
            textFormat: Text.PlainText
            font: Theme.type.titleSmall
            color: Theme.onSurface
        }
        Repeater {
            model: view.tips
            RowLayout {
                required property int index
                required property string modelData
                Layout.fillWidth: true
                Layout.topMargin: 10
                spacing: 10
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 22
                    implicitHeight: 22
                    radius: 6
                    color: Theme.surfaceContainerHigh
                    Text {
                        anchors.centerIn: parent
                        text: String(index + 1)
                        textFormat: Text.PlainText
                        font: Theme.type.labelSmall
                        color: Theme.onSurface
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    font: Theme.type.bodyMedium
                    color: Theme.onSurface
                    wrapMode: Text.Wrap
                }
            }
        }
        Rectangle {
            objectName: "tutorial-note-" + view.stepId
            visible: view.note.length > 0
            Layout.fillWidth: true
            Layout.topMargin: 20
            implicitHeight: noteRow.implicitHeight + 28
            radius: 16
            color: Qt.alpha(Theme.primaryContainer, 0.5)
            border.width: 1
            border.color: Qt.alpha(Theme.primary, 0.25)
            RowLayout {
                id: noteRow
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 10
                VaskIcon {
                    Layout.alignment: Qt.AlignTop
                    name: "lightbulb_outline"
                    size: 20
                    color: Theme.primary
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        text: "Good to know"
                        textFormat: Text.PlainText
                        font: Theme.type.labelLarge
                        color: Theme.primary
                    }
                    Text {
                        Layout.fillWidth: true
                        text: view.note
                        textFormat: Text.PlainText
                        font: Theme.type.bodySmall
                        color: Theme.onSurface
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}

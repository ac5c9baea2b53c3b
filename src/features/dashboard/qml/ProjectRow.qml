import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// One active project: its colour, name, open work and health, the releases button and the share
// of its tasks that are done.
Item {
    id: row

    required property string projectId
    required property string name
    required property color projectColor
    // Empty when it could not be read.
    required property string openText
    required property string healthText
    required property string donePercentText
    required property real doneFraction
    property bool divider: false
    property var openAction: null
    property var releasesAction: null

    objectName: "dashboard-project-row-" + projectId
    implicitHeight: press.implicitHeight + (divider ? 1 : 0)

    VaskPressable {
        id: press
        width: parent.width
        radius: 18
        accessibleName: row.name
        tapHandler: () => row.openAction && row.openAction(row.projectId)

        Item {
            implicitHeight: content.implicitHeight + 24

            RowLayout {
                id: content
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 12

                Rectangle {
                    Layout.preferredWidth: 4
                    Layout.preferredHeight: 32
                    radius: 2
                    color: row.projectColor
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "dashboard-project-name-" + row.projectId
                        width: parent.width
                        text: row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Theme.type.titleSmall
                        color: Theme.onSurface
                    }
                    // Apart, so that one that could not be read leaves the other as it was.
                    Row {
                        objectName: "dashboard-project-line-" + row.projectId
                        width: parent.width
                        spacing: 0
                        Text {
                            id: openLine
                            objectName: "dashboard-project-open-" + row.projectId
                            visible: text.length > 0
                            text: row.openText
                            textFormat: Text.PlainText
                            font: Theme.type.bodySmall
                            color: Theme.onSurfaceVariant
                        }
                        Text {
                            visible: openLine.visible && healthLine.visible
                            text: " \u00b7 "
                            textFormat: Text.PlainText
                            font: Theme.type.bodySmall
                            color: Theme.onSurfaceVariant
                        }
                        Text {
                            id: healthLine
                            objectName: "dashboard-project-health-" + row.projectId
                            visible: text.length > 0
                            width: Math.min(implicitWidth, parent.width - x)
                            text: row.healthText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Theme.type.bodySmall
                            color: Theme.onSurfaceVariant
                        }
                    }
                }
                VaskIconButton {
                    objectName: "dashboard-project-releases-" + row.projectId
                    size: 36
                    icon: "rocket_launch"
                    tooltip: "Release approvals"
                    foregroundColor: row.projectColor
                    pressHandler: () => row.releasesAction && row.releasesAction(row.projectId, row.name)
                }
                Column {
                    Layout.preferredWidth: 52
                    spacing: 4
                    // Nothing stands for a share of tasks nobody could read.
                    opacity: row.donePercentText.length > 0 ? 1 : 0
                    Text {
                        objectName: "dashboard-project-done-" + row.projectId
                        width: parent.width
                        horizontalAlignment: Text.AlignRight
                        text: row.donePercentText
                        textFormat: Text.PlainText
                        font: Theme.type.labelLarge
                        color: Theme.onSurface
                    }
                    Rectangle {
                        width: parent.width
                        height: 4
                        radius: 2
                        color: Theme.surfaceContainerHighest
                        Rectangle {
                            width: parent.width * Math.max(0, Math.min(1, row.doneFraction))
                            height: parent.height
                            radius: 2
                            color: row.projectColor
                        }
                    }
                }
            }
        }
    }
    Rectangle {
        visible: row.divider
        anchors.bottom: parent.bottom
        x: 12
        width: parent.width - 24
        height: 1
        color: Theme.outlineVariant
    }
}

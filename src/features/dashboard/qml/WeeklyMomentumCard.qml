import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Dashboard

// "This week": planned, focused and finished, beside the ring of the plan's progress.
VaskCard {
    id: card
    objectName: "dashboard-week-card"

    required property DashboardState home

    ColumnLayout {
        width: parent ? parent.width : 0
        spacing: 14

        Text {
            text: "This week"
            textFormat: Text.PlainText
            font: Theme.type.titleMedium
            color: Theme.onSurface
        }
        VaskLoadState {
            objectName: "dashboard-week-load"
            Layout.fillWidth: true
            compact: true
            load: card.home.weekLoad
            errorTitle: "This week could not be read"
            retryHandler: () => card.home.retryWeek()
        }
        RowLayout {
            Layout.fillWidth: true
            visible: card.home.weekLoad === LoadState.Ready
            spacing: 18

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: metrics.implicitHeight
                radius: 16
                color: "transparent"
                border.width: 1
                border.color: Theme.outlineVariant

                Column {
                    id: metrics
                    width: parent.width

                    Metric {
                        objectName: "dashboard-planned"
                        value: card.home.plannedText
                        label: "Planned"
                        dot: Theme.primary
                    }
                    Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }
                    Metric {
                        objectName: "dashboard-focused"
                        value: card.home.focusedText
                        label: "Focused"
                        dot: Theme.tovrin.success
                    }
                    Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }
                    Metric {
                        objectName: "dashboard-finished"
                        value: card.home.finishedText
                        label: "Finished"
                        dot: Theme.primary
                    }
                }
            }
            PlanRing {
                Layout.alignment: Qt.AlignVCenter
                progress: card.home.planProgress
                percentText: card.home.planPercentText
                caption: card.home.ringCaption
                accessibleName: card.home.ringAccessibleName
            }
        }
    }

    component Metric: Column {
        id: metric
        property string value
        property string label
        property color dot
        // The value's text, for tests and assistive technologies.
        readonly property string text: value
        width: parent ? parent.width : 0
        padding: 12
        leftPadding: 14
        spacing: 2
        Accessible.role: Accessible.StaticText
        Accessible.name: label + ": " + value

        Text {
            text: metric.value
            textFormat: Text.PlainText
            font: Theme.type.titleLarge
            color: Theme.onSurface
        }
        Row {
            spacing: 6
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: metric.dot
            }
            Text {
                text: metric.label
                textFormat: Text.PlainText
                font: Theme.type.labelMedium
                color: Theme.tovrin.muted
            }
        }
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Dashboard

// Planned against tracked minutes of up to four projects this week, on one common scale.
VaskCard {
    id: card
    objectName: "dashboard-chart-card"

    required property DashboardState home

    readonly property bool ready: home.weekLoad === LoadState.Ready

    Item {
        width: parent ? parent.width : 0
        implicitHeight: !card.ready ? load.implicitHeight : rows.count > 0 ? chart.implicitHeight : empty.implicitHeight

        VaskLoadState {
            id: load
            objectName: "dashboard-chart-load"
            width: parent.width
            compact: true
            load: card.home.weekLoad
            errorTitle: "This week could not be read"
            retryHandler: () => card.home.retryWeek()
        }
        Text {
            id: empty
            objectName: "dashboard-chart-empty"
            visible: card.ready && rows.count === 0
            width: parent.width
            text: "Plan time or start a focus session to draw this week\u2019s graph."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.onSurfaceVariant
        }
        Column {
            id: chart
            visible: card.ready && rows.count > 0
            width: parent.width
            spacing: 12

            Row {
                spacing: 16
                Legend { label: "Planned"; swatch: Theme.primary }
                Legend { label: "Actual"; swatch: Theme.tovrin.success }
            }
            Repeater {
                id: rows
                model: card.home.chartRows
                ProjectBars { width: chart.width }
            }
        }
    }

    component Legend: Row {
        property string label
        property color swatch
        spacing: 6
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            radius: 3
            color: parent.swatch
        }
        Text {
            text: parent.label
            textFormat: Text.PlainText
            font: Theme.type.labelMedium
            color: Theme.tovrin.muted
        }
    }
}

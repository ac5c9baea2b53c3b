import QtQuick
import Tovrin.Core
import Tovrin.Focus

// What the focus screen shows below its title: a spinner while loading, the empty state without
// an active project, else the timer, the choices and today's minutes.
Item {
    id: root

    // Projects that could not be read are not "No active project".
    VaskLoadState {
        objectName: "focus-error"
        anchors.fill: parent
        load: FocusNotifier.readFailed ? LoadState.Failed : FocusNotifier.loading ? LoadState.Loading : LoadState.Ready
        errorTitle: "Your projects could not be read"
        retryHandler: () => FocusNotifier.retry()
    }

    EmptyState {
        objectName: "focus-empty"
        anchors.fill: parent
        visible: !FocusNotifier.loading && !FocusNotifier.readFailed && !FocusNotifier.hasActiveProjects
                 && !FocusNotifier.running
        icon: "timer"
        title: "No active project"
        message: "Activate or create a project before starting focused work."
    }

    Flickable {
        id: list
        objectName: "focus-list"
        anchors.fill: parent
        visible: !FocusNotifier.loading && (FocusNotifier.hasActiveProjects || FocusNotifier.running)
        clip: true
        contentWidth: width
        contentHeight: column.height + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 20
            y: 8
            width: list.width - 40
            spacing: 12

            FocusTimerCard { width: parent.width }

            SectionHeader {
                visible: !FocusNotifier.running
                width: parent.width
                title: "Work on"
            }
            ProjectChoice {
                visible: !FocusNotifier.running
                width: parent.width
            }
            TaskRow {
                visible: !FocusNotifier.running
                width: parent.width
            }

            SectionHeader {
                width: parent.width
                title: "Today"
            }
            VaskLoadState {
                objectName: "focus-today-load"
                width: parent.width
                compact: true
                load: FocusNotifier.todayLoadState
                errorTitle: "Today\u2019s focus time could not be read"
                retryHandler: () => FocusNotifier.retryToday()
            }
            Text {
                objectName: "focus-today"
                visible: FocusNotifier.todayLoadState === LoadState.Ready
                width: parent.width
                text: FocusNotifier.todayLine
                textFormat: Text.PlainText
                font: Theme.type.bodyMedium
                color: Theme.tovrin.muted
                wrapMode: Text.Wrap
            }
        }
    }
}

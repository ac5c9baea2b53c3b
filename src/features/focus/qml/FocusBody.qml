import QtQuick
import Tovrin.Core
import Tovrin.Focus

// What the focus screen shows below its title: a spinner while loading, the empty state without
// an active project, else the timer, the choices and today's minutes.
Item {
    id: root

    VaskSpinner {
        objectName: "focus-loading"
        anchors.centerIn: parent
        width: 32
        height: 32
        color: Theme.primary
        visible: FocusNotifier.loading
    }

    // Projects that could not be read are not "No active project".
    EmptyState {
        objectName: "focus-error"
        anchors.fill: parent
        visible: FocusNotifier.readFailed
        icon: "error_outline"
        title: "Your projects could not be read"
        message: "Nothing was lost. Try again; if it keeps failing, restart Tovrin."
        actionLabel: "Try again"
        actionHandler: () => FocusNotifier.retry()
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
            Text {
                objectName: "focus-today"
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

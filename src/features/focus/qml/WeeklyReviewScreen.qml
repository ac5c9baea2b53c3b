import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Focus

// One week's plan against what was worked, project by project.
VaskScaffold {
    id: root
    objectName: "weekly-review-screen"
    title: "Weekly review"
    contentWidth: VaskContentWidth.Working

    function showError() {
        if (WeeklyReviewNotifier.error.length > 0) {
            Toasts.showErrorToast(WeeklyReviewNotifier.error)
            WeeklyReviewNotifier.clearError()
        }
    }
    Component.onCompleted: showError()
    // Held in a property: the page's default property takes its body.
    readonly property Connections errors: Connections {
        target: WeeklyReviewNotifier
        function onStateChanged() { root.showError() }
    }

    Item {
        RowLayout {
            id: weekBar
            anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 12; rightMargin: 12 }
            height: 56
            VaskIconButton {
                objectName: "review-previous-week"
                icon: "chevron_left"
                tooltip: "Previous week"
                pressHandler: () => WeeklyReviewNotifier.previousWeek()
            }
            VaskPressable {
                objectName: "review-week-label"
                Layout.fillWidth: true
                implicitHeight: 44
                radius: 12
                tapHandler: () => WeeklyReviewNotifier.thisWeek()
                Accessible.role: Accessible.Button
                Accessible.name: WeeklyReviewNotifier.weekLabel
                Text {
                    text: WeeklyReviewNotifier.weekLabel
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font: Theme.type.titleMedium
                    color: Theme.onSurface
                }
            }
            VaskIconButton {
                objectName: "review-next-week"
                icon: "chevron_right"
                tooltip: "Next week"
                pressHandler: () => WeeklyReviewNotifier.nextWeek()
            }
        }

        // A review that could not be read is not a week without work.
        VaskLoadState {
            objectName: "review-error"
            anchors { left: parent.left; right: parent.right; top: weekBar.bottom; bottom: parent.bottom }
            load: WeeklyReviewNotifier.readFailed ? LoadState.Failed
                  : WeeklyReviewNotifier.loading ? LoadState.Loading : LoadState.Ready
            errorTitle: "Your week could not be read"
            retryHandler: () => WeeklyReviewNotifier.retry()
        }

        Flickable {
            id: list
            objectName: "review-list"
            visible: !WeeklyReviewNotifier.loading && !WeeklyReviewNotifier.readFailed
            anchors { left: parent.left; right: parent.right; top: weekBar.bottom; bottom: parent.bottom }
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

                WeeklyReviewSummaryCard { width: parent.width }
                SectionHeader {
                    width: parent.width
                    title: "By project"
                }
                Text {
                    objectName: "review-empty"
                    visible: WeeklyReviewNotifier.rows.count === 0
                    width: parent.width
                    text: "No projects or work evidence in this week."
                    textFormat: Text.PlainText
                    font: Theme.type.bodyMedium
                    color: Theme.tovrin.muted
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: WeeklyReviewNotifier.rows
                    ProjectWeekReviewCard {
                        width: column.width
                        openHandler: id => { if (root.router) root.router.pushNamed("project-detail", { id: id }) }
                    }
                }
            }
        }
    }
}

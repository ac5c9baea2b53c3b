import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Focus

// The week's totals: the adherence sentence and the metrics.
VaskCard {
    objectName: "review-summary"
    contentPadding: 20

    Column {
        spacing: 8
        Text {
            width: parent.width
            text: "Plan versus actual"
            textFormat: Text.PlainText
            font: Theme.type.titleMedium
            color: Theme.onSurface
        }
        Text {
            objectName: "review-summary-sentence"
            width: parent.width
            text: WeeklyReviewNotifier.summary
            textFormat: Text.PlainText
            font: Theme.type.bodyMedium
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
        RowLayout {
            width: parent.width
            spacing: 24
            ReviewMetric { objectName: "review-on-schedule"; value: WeeklyReviewNotifier.onSchedule; label: "On schedule" }
            ReviewMetric { objectName: "review-finished"; value: WeeklyReviewNotifier.finished; label: "Finished" }
            ReviewMetric {
                objectName: "review-actual-of-plan"
                visible: WeeklyReviewNotifier.actualOfPlan.length > 0
                value: WeeklyReviewNotifier.actualOfPlan
                label: "Actual / plan"
            }
            Item { Layout.fillWidth: true }
        }
    }
}

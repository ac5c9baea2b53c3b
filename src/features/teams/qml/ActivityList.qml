import QtQuick
import Tovrin.Core
import Tovrin.Teams

// The timeline's three cases for the page and the sheet: the spinner, the empty state (or the
// failure with "Try again") and the rows, 4 apart.
Column {
    id: root

    property ActivityNotifier activity: null
    property string projectName

    spacing: 4

    VaskLoadState {
        objectName: "activity-error"
        width: parent.width
        load: root.activity === null || root.activity.loading ? LoadState.Loading
              : root.activity.error.length > 0 ? LoadState.Failed : LoadState.Ready
        errorTitle: "Could not show the activity"
        errorMessage: root.activity ? root.activity.error : ""
        retryHandler: () => root.activity.startLoad()
    }

    EmptyState {
        objectName: "activity-empty"
        visible: root.activity !== null && root.activity.empty
        width: parent.width
        icon: "history"
        title: "Nothing has happened yet"
        message: "Closing a task, finishing a phase, releasing a version or deciding a change request on "
                 + root.projectName + " all show up here."
    }

    Repeater {
        model: root.activity && !root.activity.loading && root.activity.error.length === 0 ? root.activity.events : null
        delegate: VaskListTile {
            required property string kind
            required property string eventTitle
            required property string eventSubtitle
            required property int index
            objectName: "activity-row-" + index
            width: root.width
            leading: VaskIcon {
                size: 20
                color: Theme.tovrin.muted
                name: {
                    switch (kind) {
                    case "taskClosed": return "task_alt"
                    case "commitEvidence": return "commit"
                    case "phaseFinished": return "flag"
                    }
                    return "rocket_launch"
                }
            }
            title: eventTitle
            subtitle: eventSubtitle
        }
    }
}

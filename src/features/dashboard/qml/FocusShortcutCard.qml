import QtQuick
import Tovrin.Core
import Tovrin.Dashboard

// The way into the focus timer, with today's tracked minutes.
SnapshotCard {
    objectName: "dashboard-focus-card"

    required property DashboardState home

    titleObjectName: "dashboard-focus-title"
    lineObjectName: "dashboard-focus-line"
    icon: "timer"
    iconColor: Theme.primary
    title: home.focusTitle
    line: home.focusLine
    load: home.focusLoad
    loadObjectName: "dashboard-focus-load"
    errorTitle: "Today\u2019s focus time could not be read"
    retryHandler: () => home.retryFocus()
}

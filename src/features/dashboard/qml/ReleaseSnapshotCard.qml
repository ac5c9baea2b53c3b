import QtQuick
import Tovrin.Core
import Tovrin.Dashboard

// The newest release, or the nearest release target, of the active projects.
SnapshotCard {
    id: card
    objectName: "dashboard-release-card"

    required property DashboardState home
    // (projectId)
    property var projectAction: null

    titleObjectName: "dashboard-release-title"
    lineObjectName: "dashboard-release-line"
    icon: home.released ? "rocket_launch" : "rocket"
    iconOutlined: !home.released
    iconColor: home.released ? Theme.tovrin.success : Theme.primary
    title: home.hasRelease ? home.releaseTitle : "Plan a release"
    line: home.hasRelease ? home.releaseLine : "Versions and release notes will appear here."
    openAction: home.hasRelease && projectAction ? () => projectAction(home.releaseProjectId) : null
    load: home.releaseLoad
    loadObjectName: "dashboard-release-load"
    errorTitle: "Your releases could not be read"
    retryHandler: () => home.retryRelease()
}

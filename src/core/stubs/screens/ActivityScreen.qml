import QtQuick
import Tovrin.Core

// Stand-in until its subsystem brings the real screen.
PlaceholderScreen {
    objectName: "activity-screen"
    property string projectId
    property string projectName
    title: "Activity"
    details: ["Project id: " + projectId, "Project name: " + projectName]
}

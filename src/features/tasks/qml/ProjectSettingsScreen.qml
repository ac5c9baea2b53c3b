import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// Stand-in until its subsystem brings the real screen.
PlaceholderScreen {
    objectName: "project-settings-screen"
    property string projectId
    title: "Project settings"
    details: ["Project id: " + projectId]
}

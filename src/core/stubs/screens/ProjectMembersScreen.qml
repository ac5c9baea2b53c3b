import QtQuick
import Tovrin.Core

// Stand-in until its subsystem brings the real screen.
PlaceholderScreen {
    objectName: "project-members-screen"
    property string projectId
    property string projectName
    title: "People"
    details: ["Project id: " + projectId, "Project name: " + projectName]
}

import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// Stand-in until its subsystem brings the real screen.
PlaceholderScreen {
    objectName: "project-detail-screen"
    property string projectId
    title: "Project"
    details: ["Project id: " + projectId]
}

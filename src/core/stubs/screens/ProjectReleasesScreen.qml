import QtQuick
import Tovrin.Core

// Stand-in until its subsystem brings the real screen.
PlaceholderScreen {
    objectName: "project-releases-screen"
    property string projectId
    title: "Releases"
    details: ["Project id: " + projectId]
}

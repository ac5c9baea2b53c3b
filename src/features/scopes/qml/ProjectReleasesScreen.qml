import QtQuick
import Tovrin.Core
import Tovrin.Scopes

// Stand-in until its subsystem brings the real screen.
PlaceholderScreen {
    objectName: "project-releases-screen"
    property string projectId
    title: "Releases"
    details: ["Project id: " + projectId]
}

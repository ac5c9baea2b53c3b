import QtQuick
import QtQuick.Controls.Basic
import Tovrin.Core
import Tovrin.Scopes

// A project's versions; a version's release notes open as a page above them, and going back
// from there returns to the list.
StackView {
    id: root
    objectName: "project-versions-screen"

    property Router router: null
    property string projectId

    function openReleaseNotes(versionId) {
        root.push(releaseNotes, { versionId: versionId }, StackView.Immediate)
    }

    initialItem: VersionsScreen {
        router: root.router
        projectId: root.projectId
        openHandler: root.openReleaseNotes
    }

    Component {
        id: releaseNotes
        ReleaseNotesScreen {
            projectId: root.projectId
            appRouter: root.router
        }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Tovrin.Core
import Tovrin.Scopes

// The versions of one project, newest first. A card opens its release notes; its edit button
// (or a long press) opens the version's editor.
VaskScaffold {
    id: root
    objectName: "versions-screen"

    property string projectId
    // Called with a version id to show that version's release notes.
    property var openHandler: null
    readonly property VersionsScreenModel model: screenModel

    title: "Versions"
    contentWidth: VaskContentWidth.Working
    actions: [
        VaskIconButton {
            objectName: "new-version"
            visible: screenModel.canWrite
            icon: "add"
            tooltip: "New version"
            pressHandler: root.add
            Accessible.role: Accessible.Button
            Accessible.name: tooltip
        }
    ]

    function add() {
        const dialog = createDialog.createObject(VaskSheet.rootItemOf(root), { caller: root })
        dialog.finished.connect(result => {
            if (result && dialog.caller)
                screenModel.addVersion(result.name, result.buildNumber)
        })
        dialog.open()
    }

    function edit(versionId) {
        const version = screenModel.openEditor(versionId)
        if (version.id === undefined)
            return
        VaskSheet.show(root, editorSheet, { model: screenModel, version: version })
    }

    // The scaffold's children are its body; these live beside it.
    resources: [
        VersionsScreenModel {
            id: screenModel
            projectId: root.projectId
        },
        Component {
            id: createDialog
            VersionCreateDialog { model: screenModel }
        },
        Component {
            id: editorSheet
            VersionEditorSheet {}
        }
    ]

    Item {
        ListView {
            id: list
            objectName: "versions-list"
            anchors.fill: parent
            visible: screenModel.loadState === LoadState.Ready && count > 0
            model: screenModel.versions
            spacing: 10
            topMargin: 8
            bottomMargin: 24
            leftMargin: 20
            rightMargin: 20
            clip: true
            ScrollBar.vertical: VaskScrollBar {}
            delegate: VersionCard {
                required property string versionId
                required property string displayName
                required property string subtitle
                required property string tone
                required property bool overdue
                required property bool released
                width: ListView.view.width - 40
                objectName: "version-card-" + versionId
                cardVersionId: versionId
                name: displayName
                subtitleText: subtitle
                toneName: tone
                isOverdue: overdue
                isReleased: released
                openHandler: () => { if (typeof root.openHandler === "function") root.openHandler(versionId) }
                editHandler: () => root.edit(versionId)
            }
        }

        EmptyState {
            objectName: "versions-empty"
            anchors.fill: parent
            visible: screenModel.loadState === LoadState.Ready && list.count === 0
            icon: "sell"
            title: "No versions yet"
            message: "A version is what a phase ships in. Release notes are drafted from the tasks it closed and the commits that closed them."
            actionLabel: screenModel.canWrite ? "Add a version" : ""
            actionHandler: root.add
        }

        VaskLoadState {
            objectName: "versions-load"
            anchors.fill: parent
            load: screenModel.loadState
            errorTitle: "Your versions could not be read"
            retryHandler: () => screenModel.retry()
        }
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Focus

// The focus tab ("tab") and the focus-session page ("page"): the running clock, the choice of
// project and task, and today's minutes.
Item {
    id: root
    objectName: "focus-screen"
    // "tab" (the focus tab) or "page" (the focus-session page).
    property string form: "tab"
    // The project chosen when the page opens; empty for none.
    property string projectId
    property var router: null
    readonly property bool isPage: form === "page"

    function prepare() { FocusNotifier.prepare(root.projectId) }
    function showMessages() {
        if (FocusNotifier.notice.length > 0) {
            Toasts.showInfoToast(FocusNotifier.notice)
            FocusNotifier.clearNotice()
        }
        if (FocusNotifier.error.length > 0) {
            Toasts.showErrorToast(FocusNotifier.error)
            FocusNotifier.clearError()
        }
    }

    Component.onCompleted: { prepare(); showMessages() }
    onProjectIdChanged: prepare()
    Connections {
        target: FocusNotifier
        function onStateChanged() { root.prepare(); root.showMessages() }
    }

    Loader {
        anchors.fill: parent
        sourceComponent: root.isPage ? pageForm : tabForm
    }

    Component {
        id: pageForm
        VaskScaffold {
            title: "Focus"
            router: root.router
            contentWidth: VaskContentWidth.Reading
            FocusBody {}
        }
    }

    Component {
        id: tabForm
        Rectangle {
            color: Theme.surface
            ScreenHeader {
                id: header
                objectName: "focus-header"
                anchors.left: parent.left
                anchors.right: parent.right
                contentWidth: VaskContentWidth.Reading
                title: "Focus"
                subtitle: FocusNotifier.subtitle
            }
            VaskConstrainedContent {
                anchors {
                    top: header.bottom
                    left: parent.left
                    right: parent.right
                    bottom: parent.bottom
                }
                contentWidth: VaskContentWidth.Reading
                fillHeight: true
                FocusBody {}
            }
        }
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Planner

// The planner tab: one week of planned time, a day at a time, and the block editor.
Rectangle {
    id: root
    objectName: "planner-screen"
    property Router router: null
    property SyncRefresh refresher: null
    color: Theme.surface

    function openEditor(date, blockId) {
        const editor = PlannerNotifier.openEditor(date, blockId || "")
        VaskSheet.show(root, editorSheet, { editor: editor }, notice => {
            if (notice !== undefined && notice.length > 0)
                Toasts.showErrorToast(notice)
        })
    }
    function showError() {
        if (PlannerNotifier.error.length > 0) {
            Toasts.showErrorToast(PlannerNotifier.error)
            PlannerNotifier.clearError()
        }
    }
    Component.onCompleted: showError()
    Connections {
        target: PlannerNotifier
        function onStateChanged() { root.showError() }
    }
    Component { id: editorSheet; BlockEditorSheet {} }

    ScreenHeader {
        id: header
        objectName: "planner-header"
        width: parent.width
        contentWidth: VaskContentWidth.Reading
        title: "Planner"
        subtitle: PlannerNotifier.subtitle
        actions: [
            Loader {
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                active: root.refresher !== null
                sourceComponent: RefreshButton { objectName: "planner-refresh"; refresher: root.refresher }
            },
            VaskIconButton {
                objectName: "planner-weekly-review"
                Accessible.role: Accessible.Button
                Accessible.name: "Weekly review"
                icon: "insights"
                tooltip: "Weekly review"
                pressHandler: () => { if (root.router) root.router.pushNamed("weekly-review") }
            },
            VaskIconButton {
                objectName: "planner-add-block"
                Accessible.role: Accessible.Button
                Accessible.name: "Block out time"
                icon: "add"
                tooltip: "Block out time"
                pressHandler: () => root.openEditor(PlannerNotifier.selectedDay)
            }
        ]
    }

    VaskConstrainedContent {
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        contentWidth: VaskContentWidth.Reading
        fillHeight: true
        PlannerDay { editorOpener: root.openEditor; refresher: root.refresher }
    }
}

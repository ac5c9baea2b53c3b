import QtQuick
import Tovrin.Core
import Tovrin.Focus

// One search over all projects and tasks. Open it with
// VaskSheet.show(item, searchSheetComponent, { router: router }); tapping a result closes the
// sheet and opens the project's page.
VaskSheetLayout {
    id: sheet
    objectName: "search-sheet"
    property var router: null

    title: "Search"
    subtitle: "Projects and tasks, across everything."

    function open(projectId) {
        VaskSheet.close(sheet, projectId)
        if (sheet.router)
            sheet.router.pushNamed("project-detail", { id: projectId })
    }

    // The field starts empty at every opening: so do the results.
    Component.onCompleted: SearchNotifier.search("")

    VaskTextField {
        objectName: "search-field"
        hint: "Search projects and tasks, or a key like VLT-42"
        prefixIcon: "search"
        autofocus: true
        inputMethodHints: Qt.ImhNoAutoUppercase
        changeHandler: value => SearchNotifier.search(value)
        Accessible.role: Accessible.EditableText
        Accessible.name: "Search projects and tasks"
    }
    Item { height: 16 }
    VaskLoadState {
        objectName: "search-load"
        compact: true
        // A search runs at every keystroke: only its failure is shown, not a spinner each time.
        visible: load === LoadState.Failed
        load: SearchNotifier.loadState
        errorTitle: "Your projects and tasks could not be searched"
        retryHandler: () => SearchNotifier.retry()
    }
    Text {
        objectName: "search-no-match"
        visible: SearchNotifier.noMatchText.length > 0
        horizontalAlignment: Text.AlignHCenter
        text: SearchNotifier.noMatchText
        textFormat: Text.PlainText
        font: Theme.type.bodyMedium
        color: Theme.tovrin.muted
        wrapMode: Text.Wrap
    }
    SearchSection {
        objectName: "search-projects"
        visible: SearchNotifier.hasQuery && SearchNotifier.loadState !== LoadState.Failed && SearchNotifier.projects.count > 0
        title: "Projects"
        model: SearchNotifier.projects
        delegate: SearchResultRow {
            required property string projectId
            required property string name
            required property string key
            objectName: "search-project-row"
            icon: "folder"
            iconColor: Theme.primary
            title: name
            subtitle: key
            tapHandler: () => sheet.open(projectId)
        }
    }
    Item { height: 16; visible: SearchNotifier.projects.count > 0 }
    SearchSection {
        objectName: "search-tasks"
        visible: SearchNotifier.hasQuery && SearchNotifier.loadState !== LoadState.Failed && SearchNotifier.tasks.count > 0
        title: "Tasks"
        model: SearchNotifier.tasks
        // Roles through `model`: the row's own `title` would hide a role of that name.
        delegate: SearchResultRow {
            required property var model
            objectName: "search-task-row"
            icon: model.done ? "check_circle" : "radio_button_unchecked"
            iconColor: model.done ? Theme.primary : Theme.tovrin.muted
            struck: model.done
            title: model.title
            subtitle: model.key
            tapHandler: () => sheet.open(model.projectId)
        }
    }
}

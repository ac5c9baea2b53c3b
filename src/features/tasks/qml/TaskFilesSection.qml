import QtQuick
import Tovrin.Core
import Tovrin.Tasks

// "Files (n)": the task's attached files, share all, and "Add a file". Files stay on this device.
Column {
    id: section

    required property TaskDetailState detail
    readonly property TaskFilesNotifier files: detail.files
    readonly property bool ready: files !== null && files.loadState === LoadState.Ready

    spacing: 10

    function confirmRemove(attachmentId, fileName) {
        VaskDialogs.showVaskConfirm(section, "Remove " + fileName + "?",
                                    "The file is deleted from this device. The task stays.", "Remove", true,
                                    confirmed => {
            if (confirmed === true && section.files)
                section.files.remove(attachmentId)
        })
    }

    SectionHeader {
        objectName: "task-files-title"
        width: parent.width
        title: section.ready ? "Files (" + section.files.count + ")" : "Files"
    }
    VaskLoadState {
        objectName: "task-files-load"
        width: parent.width
        compact: true
        load: section.files ? section.files.loadState : LoadState.Loading
        errorTitle: "This task's files could not be read"
        retryHandler: () => section.files.retry()
    }
    Text {
        objectName: "task-files-hint"
        width: parent.width
        text: (section.files && section.files.count > 0 ? "Up to " : "Screenshots, specs, PDFs — anything the task needs. Up to ")
              + section.detail.fileSizeLimit + " each, kept on this device."
        textFormat: Text.PlainText
        font: Theme.type.bodySmall
        color: Theme.tovrin.muted
        wrapMode: Text.Wrap
    }
    Repeater {
        model: section.ready ? section.files.attachments : null
        AttachmentRow {
            required property var modelData
            width: section.width
            attachmentId: modelData.id
            fileName: modelData.fileName
            sizeBytes: modelData.sizeBytes
            onOpenRequested: section.detail.openFile(attachmentId)
            onShareRequested: origin => section.files.shareOne(attachmentId, origin)
            onRemoveRequested: section.confirmRemove(attachmentId, fileName)
        }
    }
    VaskButton {
        id: shareAll
        objectName: "task-files-share-all"
        visible: section.ready && section.files.count >= 2 && !section.files.packaging
        width: parent.width
        label: "Share all " + (section.files ? section.files.count : 0) + " files"
        emphasis: VaskButtonEmphasis.Secondary
        pressHandler: () => section.detail.shareAllFiles(shareAll)
        Accessible.role: Accessible.Button
        Accessible.name: label
    }
    ProjectExportProgress {
        objectName: "task-files-progress"
        visible: section.files !== null && section.files.count >= 2 && section.files.packaging
        width: parent.width
        text: section.files ? "Packaging " + section.files.zipDone + " of " + section.files.zipTotal + " files…" : ""
        known: section.files !== null && section.files.zipTotal > 0
        value: known ? section.files.zipDone / section.files.zipTotal : 0
    }
    VaskSpinner {
        objectName: "task-files-attaching"
        visible: section.files !== null && section.files.attaching
        anchors.horizontalCenter: parent.horizontalCenter
        width: 24
        height: 24
        color: Theme.primary
    }
    VaskButton {
        objectName: "task-files-add"
        visible: section.files !== null && !section.files.attaching
        width: parent.width
        label: "Add a file"
        emphasis: VaskButtonEmphasis.Secondary
        pressHandler: () => chooser.choose()
        Accessible.role: Accessible.Button
        Accessible.name: label
    }
    AttachmentFilePicker {
        id: chooser
        onPicked: url => section.files.attach(url, section.detail.taskKey)
    }
    Text {
        width: parent.width
        text: "Files stay on this device. They are not part of account sync yet."
        textFormat: Text.PlainText
        font: Theme.type.bodySmall
        color: Theme.tovrin.muted
        wrapMode: Text.Wrap
    }
}

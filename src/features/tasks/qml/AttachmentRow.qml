import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Tasks

// One attached file: tap opens it; "Share" hands over its own rectangle as the share origin;
// "Remove" asks the caller to remove it.
VaskCard {
    id: row
    objectName: "attachment-row-" + attachmentId

    property string attachmentId
    property string fileName
    property real sizeBytes: 0
    signal openRequested()
    signal shareRequested(Item origin)
    signal removeRequested()

    contentPadding: 8
    tapHandler: () => row.openRequested()

    Accessible.role: Accessible.Button
    Accessible.name: fileName

    RowLayout {
        width: row.width - 2 * row.contentPadding
        spacing: 12

        VaskIcon {
            Layout.leftMargin: 8
            name: AttachmentFormat.iconFor(row.fileName)
            size: 20
            color: Theme.onSurfaceVariant
        }
        Column {
            Layout.fillWidth: true
            spacing: 2

            Text {
                width: parent.width
                text: row.fileName
                textFormat: Text.PlainText
                font: Theme.type.bodyLarge
                color: Theme.onSurface
                elide: Text.ElideMiddle
            }
            Text {
                width: parent.width
                text: AttachmentFormat.formatSize(row.sizeBytes)
                textFormat: Text.PlainText
                font: Theme.type.bodySmall
                color: Theme.onSurfaceVariant
            }
        }
        VaskIconButton {
            id: shareButton
            objectName: "attachment-share-" + row.attachmentId
            icon: "ios_share"
            tooltip: "Share"
            Accessible.role: Accessible.Button
            Accessible.name: tooltip
            size: 44
            pressHandler: () => row.shareRequested(shareButton)
        }
        VaskIconButton {
            objectName: "attachment-remove-" + row.attachmentId
            icon: "delete_outline"
            tooltip: "Remove"
            Accessible.role: Accessible.Button
            Accessible.name: tooltip
            foregroundColor: Theme.error
            size: 44
            pressHandler: () => row.removeRequested()
        }
    }
}

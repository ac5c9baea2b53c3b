import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// One commit link of the evidence list: a tick for a commit that closed its task, a link icon
// for a mention; the subject, then repository, short sha, branch, what it did and the task.
VaskCard {
    id: row

    property bool isClose: false
    property string subject
    property string detail
    property var openAction: null

    contentPadding: 14
    tapHandler: typeof openAction === "function" ? openAction : null
    // The detail says "closed KEY" or "mentioned KEY": what the icon alone shows to the eye.
    accessibleName: subject + ". " + detail

    RowLayout {
        width: parent ? parent.width : 0
        spacing: 12

        VaskIcon {
            Layout.alignment: Qt.AlignTop
            name: row.isClose ? "check_circle" : "link"
            size: 22
            color: row.isClose ? Theme.tovrin.success : Theme.primary
        }
        Column {
            Layout.fillWidth: true
            spacing: 4
            Text {
                width: parent.width
                text: row.subject
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: Theme.type.titleSmall
                color: Theme.onSurface
            }
            Text {
                objectName: "commit-link-detail"
                width: parent.width
                text: row.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: Theme.type.bodySmall
                color: Theme.tovrin.muted
            }
        }
        VaskIcon {
            name: "chevron_right"
            size: 20
            color: Theme.onSurfaceVariant
        }
    }
}

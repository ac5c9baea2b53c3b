import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Repos

// Chooses the one branch whose commits are read. Choosing another branch asks first; the
// default branch is stored as "follow the default".
VaskSheetLayout {
    id: sheet
    objectName: "branch-sheet"

    property ReposScreenState screen: null
    property string connectionId
    readonly property var info: screen ? screen.connectionInfo(connectionId) : ({})
    readonly property string current: info.branch !== undefined ? info.branch : ""

    title: "Branch"
    subtitle: info.fullName !== undefined ? info.fullName : ""

    function choose(name) {
        if (name === sheet.current) {
            VaskSheet.dismiss(sheet)
            return
        }
        VaskDialogs.showVaskConfirm(sheet, "Read commits from " + name + "?",
            "Tasks already closed by commits on " + sheet.current + " stay closed — that work really did happen, "
                + "and reopening it would undo what you have seen finish. Their commits are kept, each still "
                + "labelled with the branch it came from.\n\nFrom now on only commits made on " + name
                + " will close tasks. Anything already on " + name + " before this moment is not read.",
            "Use " + name, false, confirmed => {
                if (confirmed !== true || !sheet.screen)
                    return
                const screen = sheet.screen
                const id = sheet.connectionId
                VaskSheet.dismiss(sheet)
                screen.setTrackedBranch(id, name)
            })
    }

    BranchPickerState {
        id: branches
        screen: sheet.screen
        connectionId: sheet.connectionId
    }
    // The list is read once the sheet is drawn.
    Component.onCompleted: Qt.callLater(branches.load)

    Text {
        width: parent ? parent.width : 0
        text: "Commits are read from one branch, and only that branch can close tasks. A merge still closes everything it brings in, because the merged commits become part of this branch."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium
        color: Theme.onSurfaceVariant
    }

    Item {
        visible: branches.loading
        width: parent ? parent.width : 0
        height: visible ? 64 : 0
        VaskSpinner {
            objectName: "branch-loading"
            anchors.centerIn: parent
            width: 28
            height: 28
            color: Theme.primary
        }
    }

    Text {
        objectName: "branch-unreadable"
        visible: !branches.loading && branches.branches.count === 0
        width: parent ? parent.width : 0
        text: "Its branches could not be read. Reconnect the repository and try again."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium
        color: Theme.tovrin.danger
    }

    Repeater {
        model: branches.branches
        delegate: VaskListTile {
            id: row
            required property var modelData

            objectName: "branch-" + modelData.name
            width: parent ? parent.width : 0
            title: modelData.name
            subtitle: modelData.isDefault ? "The repository default" : ""
            leading: VaskIcon {
                name: row.modelData.isCurrent ? "check_circle" : "call_split"
                size: 22
                color: row.modelData.isCurrent ? Theme.primary : Theme.onSurfaceVariant
            }
            tapHandler: () => sheet.choose(row.modelData.name)
            Accessible.role: Accessible.Button
            Accessible.name: modelData.name
        }
    }
}

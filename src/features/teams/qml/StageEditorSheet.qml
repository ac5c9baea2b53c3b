import QtQuick
import Tovrin.Core
import Tovrin.Teams

// "Add a step" / "Edit step": a step's name, whether a role or chosen people approve it, and how
// many approvals it needs. Closes with the step (as ApprovalChainNotifier takes it):
//
//     VaskSheet.show(item, Qt.createComponent("qrc:/Tovrin/Teams/qml/StageEditorSheet.qml"),
//                    { projectId: id, position: n, stage: chain.stage(n) }, step => …)
VaskSheetLayout {
    id: sheet
    objectName: "stage-editor-sheet"

    property string projectId
    property int position: 0
    // The step being edited; empty when adding.
    property var stage: ({})

    readonly property var roles: ["viewer", "contributor", "maintainer", "owner"]
    readonly property var roleLabels: ["Viewer", "Contributor", "Maintainer", "Owner"]

    title: editor.editing ? "Edit step" : "Add a step"
    footer: VaskButton {
        objectName: "save-stage"
        label: "Save step"
        pressHandler: () => VaskSheet.close(sheet, editor.result())
        Accessible.role: Accessible.Button
        Accessible.name: label
    }

    StageEditorState {
        id: editor
        objectName: "stage-editor-state"
        projectId: sheet.projectId
        position: sheet.position
        stage: sheet.stage
    }

    VaskForm {
        width: parent ? parent.width : 0
        VaskTextField {
            objectName: "stage-name"
            width: parent.width
            label: "What this step is for"
            hint: "QA, Product, Release manager"
            maximumLength: 60
            text: editor.name
            changeHandler: text => editor.name = text
            Accessible.role: Accessible.EditableText
            Accessible.name: label
        }
    }
    Item { implicitHeight: 16 }
    VaskSegmented {
        objectName: "stage-kind"
        width: parent ? parent.width : 0
        labels: ["By role", "Named people"]
        selectedIndex: editor.kind === "people" ? 1 : 0
        accessibleName: "Who approves"
        changeHandler: index => editor.kind = index === 1 ? "people" : "role"
    }
    Item { implicitHeight: 16 }

    Column {
        objectName: "stage-role-choice"
        visible: editor.kind === "role"
        width: parent ? parent.width : 0
        spacing: 8
        Text {
            width: parent.width
            text: "The least role that may approve this step. Anyone above it can too."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.onSurfaceVariant
        }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: sheet.roles
                delegate: VaskChip {
                    required property string modelData
                    required property int index
                    objectName: "stage-role-" + modelData
                    label: sheet.roleLabels[index]
                    selected: editor.role === modelData
                    selectionHandler: () => editor.role = modelData
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: label
                }
            }
        }
    }

    Column {
        objectName: "stage-people-choice"
        visible: editor.kind === "people"
        width: parent ? parent.width : 0
        spacing: 4
        VaskSpinner {
            objectName: "stage-members-loading"
            visible: editor.membersState === "loading"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            color: Theme.primary
        }
        Text {
            objectName: "stage-members-failed"
            visible: editor.membersState === "failed"
            width: parent.width
            text: editor.membersFailure
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.error
        }
        VaskButton {
            objectName: "stage-members-retry"
            visible: editor.membersState === "failed"
            emphasis: VaskButtonEmphasis.Secondary
            icon: "refresh"
            label: "Try again"
            pressHandler: () => editor.retryMembers()
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
        Text {
            objectName: "stage-no-members"
            visible: editor.membersState === "read" && !editor.hasMembers
            width: parent.width
            text: "Nobody else is on this project yet. Invite somebody first, or make this step a role instead."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.onSurfaceVariant
        }
        Repeater {
            model: editor.members
            delegate: VaskListTile {
                required property string userId
                required property string memberTitle
                required property string memberSubtitle
                required property bool chosen
                objectName: "stage-person-" + userId
                width: parent ? parent.width : 0
                title: memberTitle
                subtitle: memberSubtitle
                tapHandler: () => editor.toggle(userId)
                Accessible.role: Accessible.CheckBox
                Accessible.name: memberTitle
                Accessible.checkable: true
                Accessible.checked: chosen
                trailing: VaskIcon {
                    name: chosen ? "check_circle" : "radio_button_unchecked"
                    size: 22
                    color: chosen ? Theme.primary : Theme.tovrin.muted
                }
            }
        }
    }

    Item { implicitHeight: 16 }
    Row {
        width: parent ? parent.width : 0
        spacing: 8
        Text {
            width: parent.width - fewer.width - count.width - more.width - 3 * parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            text: "How many have to approve"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.type.bodyMedium
            color: Theme.onSurface
        }
        VaskIconButton {
            id: fewer
            objectName: "stage-fewer"
            icon: "remove"
            tooltip: "Fewer"
            pressHandler: editor.canFewer ? () => editor.fewer() : null
            Accessible.role: Accessible.Button
            Accessible.name: tooltip
        }
        Text {
            id: count
            objectName: "stage-count"
            width: 32
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: String(editor.shownCount)
            textFormat: Text.PlainText
            font.family: Theme.type.titleMedium.family
            font.pixelSize: Theme.type.titleMedium.pixelSize
            font.weight: Font.Bold
            color: Theme.onSurface
        }
        VaskIconButton {
            id: more
            objectName: "stage-more"
            icon: "add"
            tooltip: "More"
            pressHandler: editor.canMore ? () => editor.more() : null
            Accessible.role: Accessible.Button
            Accessible.name: tooltip
        }
    }
}

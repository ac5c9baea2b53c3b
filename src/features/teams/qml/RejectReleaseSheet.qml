import QtQuick
import Tovrin.Core
import Tovrin.Teams

// "Reject <version>": the reason a rejection needs. Closes with the trimmed reason:
//
//     VaskSheet.show(item, Qt.createComponent("qrc:/Tovrin/Teams/qml/RejectReleaseSheet.qml"),
//                    { versionName: name }, reason => { if (reason !== undefined) … })
VaskSheetLayout {
    id: sheet
    objectName: "reject-release-sheet"

    property string versionName

    title: "Reject " + versionName
    footer: VaskButton {
        objectName: "confirm-reject"
        emphasis: VaskButtonEmphasis.Danger
        label: "Reject release"
        pressHandler: sheet.confirm
        Accessible.role: Accessible.Button
        Accessible.name: label
    }

    function confirm() {
        if (!form.validate())
            return
        VaskSheet.close(sheet, reasonField.text.trim())
    }

    Text {
        width: parent ? parent.width : 0
        text: "The chain ends here and whoever asked is told why. They can put the version up again once it is addressed."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium
        color: Theme.onSurfaceVariant
    }
    Item { implicitHeight: 16 }
    VaskForm {
        id: form
        width: parent ? parent.width : 0
        VaskTextField {
            id: reasonField
            objectName: "reject-reason"
            width: parent.width
            label: "Why"
            hint: "What has to change before this can ship"
            autofocus: true
            maxLines: 4
            maximumLength: 1000
            validator: text => TeamAccess.validateReason(text)
            Accessible.role: Accessible.EditableText
            Accessible.name: label
        }
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Repos

// Under the repository cards: the line saying the list shown is an old one, and the linked
// repositories that lost their access.
Column {
    id: footer

    required property ReposScreenState screen
    property var branchAction: null
    property var unlinkAction: null

    visible: screen.staleListLine.length > 0 || missingList.count > 0
    spacing: 12

    Text {
        objectName: "repos-stale-list"
        visible: text.length > 0
        width: parent.width
        text: footer.screen.staleListLine
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodySmall
        color: Theme.tovrin.danger
    }

    Item { width: 1; height: 4; visible: missingList.count > 0 }
    SectionHeader {
        objectName: "repos-missing-title"
        visible: missingList.count > 0
        width: parent.width
        rightInset: 0
        title: footer.screen.missingTitle
    }
    Column {
        width: parent.width
        spacing: 12
        Repeater {
            id: missingList
            model: footer.screen.missing
            delegate: MissingAccessCard {
                required property var model
                width: parent ? parent.width : 0
                screen: footer.screen
                connectionId: model.connectionId
                fullName: model.fullName
                branch: model.branch
                branchAction: footer.branchAction
                unlinkAction: footer.unlinkAction
            }
        }
    }
}

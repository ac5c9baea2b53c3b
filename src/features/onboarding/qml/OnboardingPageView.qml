import QtQuick
import QtQuick.Layouts
import Tovrin.Core

// One onboarding page: icon, title and body, left-aligned and vertically centred.
Item {
    id: page
    required property int index
    required property var modelData

    objectName: "onboarding-page-" + index
    Accessible.role: Accessible.Pane
    Accessible.name: modelData.title

    ColumnLayout {
        anchors.verticalCenter: parent.verticalCenter
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 48, VaskContentWidth.maxWidth(VaskContentWidth.Reading))
        spacing: 0

        VaskIcon {
            name: page.modelData.icon
            size: 48
            color: Theme.primary
        }
        Text {
            objectName: "onboarding-title-" + page.index
            Layout.fillWidth: true
            Layout.topMargin: 24
            text: page.modelData.title
            textFormat: Text.PlainText
            font: Theme.type.headlineMedium
            color: Theme.onSurface
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "onboarding-body-" + page.index
            Layout.fillWidth: true
            Layout.topMargin: 14
            text: page.modelData.body
            textFormat: Text.PlainText
            font: Theme.type.bodyLarge
            lineHeight: 1.5
            color: Theme.tovrin.muted
            wrapMode: Text.Wrap
        }
    }
}

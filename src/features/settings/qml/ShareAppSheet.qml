import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Settings

// The download page of every platform as a QR code and a link to open, share or copy.
VaskSheetLayout {
    id: sheet
    objectName: "share-app-sheet"

    readonly property bool compact: VaskLayoutSize.of(Window.width) === VaskLayoutSize.Compact
    readonly property int codeSide: compact ? 220 : 200

    title: "Share Tovrin"
    subtitle: "Scan the code or share the link for all platform downloads."

    GridLayout {
        columns: sheet.compact ? 1 : 2
        columnSpacing: 20
        rowSpacing: 20

        Item {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            implicitHeight: codeCard.height

            Rectangle {
                id: codeCard
                objectName: "share-app-qr"
                anchors.horizontalCenter: parent.horizontalCenter
                width: sheet.codeSide + 24
                height: width
                radius: 20
                color: "white"
                Accessible.role: Accessible.Graphic
                Accessible.name: "QR code for the Tovrin download page on all platforms"

                QrCode {
                    objectName: "share-app-qr-code"
                    x: 12
                    y: 12
                    width: sheet.codeSide
                    height: sheet.codeSide
                    margin: 10
                    text: SettingsNotifier.websiteAddress
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "Tovrin download QR code"
                }
            }
        }

        Column {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            spacing: 12

            VaskCard {
                objectName: "share-app-address"
                width: parent.width
                contentPadding: 14
                cardRadius: 16
                level: VaskSurfaceLevel.Flat
                RowLayout {
                    spacing: 10
                    VaskIcon {
                        name: "language"
                        size: 20
                        color: Theme.onSurfaceVariant
                    }
                    Text {
                        Layout.fillWidth: true
                        text: SettingsNotifier.websiteAddress
                        textFormat: Text.PlainText
                        font: Theme.type.bodyMedium
                        color: Theme.onSurface
                        elide: Text.ElideRight
                    }
                }
            }
            VaskButtonStack {
                width: parent.width
                VaskButton {
                    objectName: "share-app-open-website"
                    label: "Open website"
                    icon: "open_in_new"
                    emphasis: VaskButtonEmphasis.Primary
                    pressHandler: () => SettingsNotifier.openWebsite()
                }
                VaskButton {
                    id: shareButton
                    objectName: "share-app-native-share"
                    label: "Share link"
                    icon: "share"
                    emphasis: VaskButtonEmphasis.Secondary
                    pressHandler: () => {
                        const origin = sheet.mapToGlobal(0, 0)
                        SettingsNotifier.shareLink(Qt.rect(origin.x, origin.y, sheet.width, sheet.height))
                    }
                }
                VaskButton {
                    objectName: "share-app-copy-link"
                    label: "Copy link"
                    icon: "content_copy"
                    emphasis: VaskButtonEmphasis.Secondary
                    pressHandler: () => SettingsNotifier.copyLink()
                }
            }
        }
    }
}

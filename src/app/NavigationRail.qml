import QtQuick
import QtQuick.Controls
import Tovrin.Core
import Tovrin.App

// The side rail: brand header, the five tabs, then Account and Settings. 232 wide when extended
// (labels and brand text), 88 otherwise (icons; labels as tooltips).
Rectangle {
    id: rail

    property var destinations: []
    property int selectedIndex: 0
    property bool extended: false

    signal select(int index)
    signal account()
    signal settings()

    objectName: "vask-desktop-navigation"
    width: extended ? 232 : 88
    color: Theme.surface

    Rectangle {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.outlineVariant
    }

    Column {
        id: column
        anchors.fill: parent
        anchors.rightMargin: 1

        Item {
            width: parent.width
            height: 72

            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: rail.extended ? 16 : (parent.width - width) / 2
                spacing: 12

                Image {
                    id: icon
                    objectName: "vask-desktop-brand-icon"
                    width: 40
                    height: 40
                    source: "qrc:/assets/pngs/app_icon.png"
                    sourceSize: Qt.size(120, 120)
                    smooth: true
                    mipmap: true
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "Tovrin app icon"

                    // Until the icon asset is there, a plain tile stands in.
                    Rectangle {
                        anchors.fill: parent
                        visible: icon.status !== Image.Ready
                        radius: 10
                        color: Theme.primary
                        Text {
                            anchors.centerIn: parent
                            text: "T"
                            font.family: Theme.type.titleLarge.family
                            font.pixelSize: 22
                            font.weight: Font.ExtraBold
                            color: Theme.onPrimary
                        }
                    }
                }
                Text {
                    visible: rail.extended
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Tovrin"
                    font.family: Theme.type.titleMedium.family
                    font.pixelSize: Theme.type.titleMedium.pixelSize
                    font.weight: Font.ExtraBold
                    color: Theme.onSurface
                }
            }
        }

        Rectangle { width: parent.width; height: Theme.components.dividerThickness; color: Theme.outlineVariant }

        ListView {
            id: list
            width: parent.width
            height: column.height - 72 - 1 - 1 - footer.height
            topMargin: 12
            bottomMargin: 12
            clip: true
            interactive: contentHeight + 24 > height
            ScrollBar.vertical: VaskScrollBar {}
            model: rail.destinations
            delegate: RailDestination {
                required property int index
                required property var modelData
                objectName: "vask-rail-item-" + index
                width: list.width
                label: modelData.label
                shortcutHint: modelData.shortcutHint
                icon: modelData.icon
                selectedIcon: modelData.selectedIcon
                selected: index === rail.selectedIndex
                extended: rail.extended
                onTapped: rail.select(index)
            }
        }

        Rectangle { width: parent.width; height: Theme.components.dividerThickness; color: Theme.outlineVariant }

        Column {
            id: footer
            width: parent.width
            topPadding: 8
            bottomPadding: 8

            RailDestination {
                objectName: "vask-desktop-account"
                width: parent.width
                label: "Account"
                icon: "person_outline"
                selectedIcon: "person"
                extended: rail.extended
                onTapped: rail.account()
            }
            RailDestination {
                objectName: "vask-desktop-settings"
                width: parent.width
                label: "Settings"
                shortcutHint: "Ctrl/\u2318,"
                icon: "settings"
                selectedIcon: "settings"
                extended: rail.extended
                onTapped: rail.settings()
            }
        }
    }
}

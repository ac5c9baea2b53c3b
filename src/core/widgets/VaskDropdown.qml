import QtQuick
import QtQuick.Templates as T
import Tovrin.Core

// One choice out of a list, drawn as the kit's fields are. `model` is any list the toolkit's
// drop-down takes (an array of objects or a list model) with the shown text in `textRole` and
// the value in `valueRole`. Like the other kit controls it keeps no choice of its own: it shows
// `selectedValue` and reports a pick to `changeHandler` (called with the picked value).
// It takes Tab focus; Enter or Space open the list, the arrow keys move through it.
T.ComboBox {
    id: root

    property var selectedValue
    property var changeHandler: null
    property string label
    property string hint

    // The shown index follows the value, also after a pick and when the list changes.
    readonly property int chosenIndex: count > 0 ? indexOfValue(selectedValue) : -1
    currentIndex: chosenIndex
    onChosenIndexChanged: currentIndex = chosenIndex

    implicitWidth: 280
    implicitHeight: Math.max(52, contentItem.implicitHeight)
    leftPadding: 16
    rightPadding: 44
    font: Theme.type.bodyLarge
    displayText: currentIndex >= 0 ? currentText : hint
    focusPolicy: Qt.StrongFocus

    Accessible.name: label.length > 0 ? label : hint
    Accessible.description: currentIndex >= 0 ? currentText : ""

    onActivated: index => {
        const value = valueAt(index)
        currentIndex = Qt.binding(() => root.chosenIndex)
        if (value !== selectedValue && typeof changeHandler === "function")
            changeHandler(value)
    }

    // Enter opens the list as Space does, on release as Space does (the open list takes the
    // release of the press that opened it as a pick); in the open list the toolkit's keys pick.
    Keys.onPressed: event => {
        if (isClosedEnter(event))
            event.accepted = true
    }
    Keys.onReleased: event => {
        if (isClosedEnter(event)) {
            event.accepted = true
            popup.open()
        }
    }
    function isClosedEnter(event) {
        return (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier && !popup.visible
            && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
    }

    contentItem: Text {
        text: root.displayText
        textFormat: Text.PlainText
        font: root.font
        color: root.currentIndex >= 0 ? Theme.onSurface : Qt.alpha(Theme.onSurfaceVariant, 0.7)
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        topPadding: 14
        bottomPadding: 14
    }

    indicator: VaskIcon {
        x: root.width - width - 14
        y: (root.height - height) / 2
        name: "expand_more"
        size: 22
        color: Theme.onSurfaceVariant
        opacity: root.enabled ? 1 : 0.45
    }

    background: Rectangle {
        radius: 20
        color: Theme.surfaceContainerLow
        opacity: root.enabled ? 1 : 0.6
        border.width: root.activeFocus ? 2 : 1
        border.color: root.activeFocus || root.popup.visible ? Theme.primary : Theme.outlineVariant
        Behavior on border.color { ColorAnimation { duration: 180 } }
    }

    delegate: T.ItemDelegate {
        id: option
        objectName: root.objectName.length > 0 ? root.objectName + "-option-" + index : ""
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: 44
        leftPadding: 16
        rightPadding: 16
        highlighted: root.highlightedIndex === index
        text: root.textRole.length === 0 ? String(modelData)
            : Array.isArray(root.model) ? String(modelData[root.textRole] ?? "") : String(model[root.textRole] ?? "")
        Accessible.name: text
        contentItem: Text {
            text: option.text
            textFormat: Text.PlainText
            font: Theme.type.bodyLarge
            color: index === root.currentIndex ? Theme.primary : Theme.onSurface
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            radius: 12
            color: option.highlighted || option.hovered ? Qt.alpha(Theme.primary, 0.08) : "transparent"
        }
    }

    popup: T.Popup {
        y: root.height + 4
        width: root.width
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 320)
        padding: 6
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: root.popup.visible ? root.delegateModel : null
            currentIndex: root.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
            highlightMoveDuration: 0
        }
        background: Rectangle {
            radius: 16
            color: Theme.surface
            border.width: 1
            border.color: Theme.outlineVariant
        }
    }
}

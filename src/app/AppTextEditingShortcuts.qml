import QtQuick

// "Tovrin desktop text editing shortcuts": copy and paste with Ctrl and with the Command (Meta)
// key. Text fields answer Ctrl+C and Ctrl+V themselves; Meta is added here. The shortcuts are
// application-wide so that they also reach text fields in sheets and dialogs: Qt blocks window
// shortcuts declared outside the topmost modal popup.
Item {
    id: shortcuts
    default property alias content: holder.data

    readonly property string label: "Tovrin desktop text editing shortcuts"

    function withFocusItem(action) {
        const item = shortcuts.Window.activeFocusItem
        if (item && typeof item[action] === "function")
            item[action]()
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    Shortcut {
        sequences: ["Meta+C"]
        context: Qt.ApplicationShortcut
        autoRepeat: true
        onActivated: shortcuts.withFocusItem("copy")
    }
    Shortcut {
        sequences: ["Meta+V"]
        context: Qt.ApplicationShortcut
        autoRepeat: true
        onActivated: shortcuts.withFocusItem("paste")
    }
}

import QtQuick

// A press on anything that no control claims (empty space, plain text, backgrounds) takes the
// keyboard focus away from the control that has it.
FocusScope {
    id: boundary
    objectName: "app-system-ui-region"
    default property alias content: holder.data

    MouseArea {
        anchors.fill: parent
        onPressed: mouse => {
            neutral.forceActiveFocus()
            mouse.accepted = false
        }
    }

    Item {
        id: neutral
        objectName: "app-focus-sink"
        activeFocusOnTab: false
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}

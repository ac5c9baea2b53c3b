import QtQuick
import Tovrin.App

// A tap on anything that no control claims (empty space, plain text, backgrounds, also on a
// scrolling page and inside sheets) takes the keyboard focus away from the control that has it.
FocusScope {
    id: boundary
    objectName: "app-system-ui-region"
    default property alias content: holder.data

    UnclaimedTapWatcher {
        item: boundary
        sink: neutral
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

import QtQuick
import Tovrin.Core

// An action the user may not run: drawn dimmed with a lock, and a tap says why instead. The
// child runs its action through run(), so a key press or an assistive press is refused too: the
// blocker below only stops the pointer.
Item {
    id: root

    default property Item child
    property string message
    property bool locked: false

    function run(action) {
        if (root.locked)
            Toasts.showErrorToast(root.message)
        else if (typeof action === "function")
            action()
    }

    implicitWidth: child ? child.implicitWidth : 0
    implicitHeight: child ? child.implicitHeight : 0

    onChildChanged: {
        if (!child)
            return
        child.parent = root
        child.width = Qt.binding(() => root.width)
        child.opacity = Qt.binding(() => root.locked ? 0.45 : 1)
    }

    VaskIcon {
        visible: root.locked
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        z: 2
        name: "lock"
        size: 16
        color: Theme.onSurfaceVariant
    }
    MouseArea {
        objectName: "locked-action-blocker"
        visible: root.locked
        anchors.fill: parent
        z: 3
        acceptedButtons: Qt.AllButtons
        onClicked: Toasts.showErrorToast(root.message)
    }
}

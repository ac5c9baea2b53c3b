import QtQuick
import Tovrin.Core

// Stand-in for the update gate: shows its child unchanged. The real gate checks the remote
// configuration's update section after its first frame and shows the update dialog on `router`.
Item {
    id: gate
    property Router router: null
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }
}

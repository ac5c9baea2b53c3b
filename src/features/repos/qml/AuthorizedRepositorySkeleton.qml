import QtQuick
import Tovrin.Core

// A repository card while the authorised list is first read, laid out like the card that
// replaces it: name with its chip, account, link state, then the action.
VaskCard {
    Column {
        width: parent ? parent.width : 0
        spacing: 8
        Item {
            width: parent.width
            height: 22
            SkeletonBox { width: 20; height: 20; cornerRadius: 6; anchors.verticalCenter: parent.verticalCenter }
            SkeletonBox {
                x: 28
                width: Math.max(0, parent.width * 0.5 - 28)
                height: 18
                cornerRadius: 8
                anchors.verticalCenter: parent.verticalCenter
            }
            SkeletonBox {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 48
                height: 20
                cornerRadius: 10
            }
        }
        SkeletonBox { width: parent.width * 0.25; height: 14; cornerRadius: 6 }
        SkeletonBox { width: parent.width * 0.6; height: 16; cornerRadius: 6 }
        Item { width: 1; height: 2 }
        SkeletonBox { width: parent.width; height: 48; cornerRadius: 14 }
    }
}

import QtQuick
import Tovrin.Core

// The access card while the authorised list is first read.
VaskCard {
    objectName: "github-access-skeleton"

    Column {
        width: parent ? parent.width : 0
        spacing: 12
        SkeletonBox { width: parent.width * 0.5; height: 20; cornerRadius: 8 }
        SkeletonBox { width: parent.width * 0.35; height: 14; cornerRadius: 6 }
        SkeletonBox { width: parent.width; height: 36; cornerRadius: 8 }
        SkeletonBox { width: parent.width; height: 44; cornerRadius: 14 }
    }
}

import QtQuick
import Tovrin.Core

// A repository card while the authorised list is first read.
VaskCard {
    Column {
        width: parent ? parent.width : 0
        spacing: 12
        SkeletonBox { width: parent.width * 0.7; height: 18; cornerRadius: 8 }
        SkeletonBox { width: parent.width * 0.4; height: 14; cornerRadius: 6 }
        SkeletonBox { width: parent.width; height: 44; cornerRadius: 14 }
    }
}

import QtQuick

// Controls stacked in a column, each as wide as the column, 12 apart. Empty, it takes no space.
Column {
    id: root

    spacing: 12

    function stretch() {
        for (let i = 0; i < children.length; ++i)
            children[i].width = Qt.binding(() => root.width)
    }
    onChildrenChanged: stretch()
}

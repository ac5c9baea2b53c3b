import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Repos

// One commit, fetched through the bridge each time the page opens: its message, author, date
// and size, then every changed file with its patch. Only the rows on screen exist, so a patch of
// thousands of lines opens as quickly as a short one.
VaskScaffold {
    id: root
    objectName: "commit-detail-screen"

    property string connectionId
    property string sha

    // Sideways offset of each file's patch block, by file key; `revision` tells bindings.
    property var offsets: ({})
    property int revision: 0
    readonly property real blockMinWidth: Math.max(0, Window.width - 40)
    readonly property real charWidth: metrics.advanceWidth

    function offsetOf(key) { return root.revision >= 0 ? (root.offsets[key] || 0) : 0 }
    function blockWidthOf(columns) { return Math.max(root.blockMinWidth, columns * root.charWidth + 24) }
    function scrollTo(key, x, viewWidth, columns) {
        const limit = Math.max(0, root.blockWidthOf(columns) - viewWidth)
        const clamped = Math.max(0, Math.min(limit, x))
        if (clamped === root.offsetOf(key))
            return
        root.offsets[key] = clamped
        root.revision++
    }

    title: commit.title
    contentWidth: VaskContentWidth.Working

    Item {
        anchors.fill: parent

        CommitDetailState {
            id: commit
            connectionId: root.connectionId
            sha: root.sha
        }

        TextMetrics {
            id: metrics
            font.family: "monospace"
            font.pixelSize: 12
            text: "0"
        }

        VaskLoadState {
            objectName: "commit-failed"
            anchors.fill: parent
            load: commit.loading ? LoadState.Loading : commit.failed ? LoadState.Failed : LoadState.Ready
            errorTitle: "Could not load this commit"
            errorMessage: "Check the connection and that the GitHub App still has access."
            retryHandler: () => commit.retry()
        }

        ListView {
            id: list
            objectName: "commit-rows"
            visible: !commit.loading && !commit.failed
            anchors.fill: parent
            model: commit.rows
            clip: true
            reuseItems: true
            boundsBehavior: Flickable.DragAndOvershootBounds
            T.ScrollBar.vertical: VaskScrollBar {}
            footer: Item { width: 1; height: 48 }
            delegate: Loader {
                id: slot
                required property int index
                required property string kind
                required property string text
                required property string tone
                required property string fileName
                required property string previousName
                required property string status
                required property string additionsText
                required property string deletionsText
                required property int columns
                readonly property string fileKey: fileName + "\n" + previousName

                x: 20
                width: list.width - 40
                sourceComponent: kind === "header" ? headerRow
                    : kind === "filesTitle" ? filesTitleRow
                    : kind === "noFiles" ? noFilesRow
                    : kind === "fileHead" ? fileHeadRow
                    : kind === "line" ? lineRow
                    : kind === "noPatch" ? noPatchRow : fileEndRow
            }
        }

        Component {
            id: headerRow
            Item {
                readonly property Item slot: parent
                width: slot ? slot.width : 0
                implicitHeight: headerCard.height + 20
                VaskCard {
                    id: headerCard
                    y: 8
                    width: parent.width
                    Column {
                        width: parent ? parent.width : 0
                        spacing: 10
                        TextEdit {
                            objectName: "commit-message"
                            width: parent.width
                            text: commit.message
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            font: Theme.type.titleMedium
                            color: Theme.onSurface
                            selectionColor: Qt.alpha(Theme.primary, 0.3)
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        Text {
                            objectName: "commit-meta"
                            width: parent.width
                            text: commit.metaLine
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Theme.type.bodySmall
                            color: Theme.tovrin.muted
                        }
                        Row {
                            spacing: 16
                            Text {
                                objectName: "commit-files"
                                text: commit.filesText
                                textFormat: Text.PlainText
                                font: Theme.type.labelLarge
                                color: Theme.onSurface
                            }
                            Text {
                                text: commit.additionsText
                                textFormat: Text.PlainText
                                font: Theme.type.labelLarge
                                color: Theme.tovrin.success
                            }
                            Text {
                                text: commit.deletionsText
                                textFormat: Text.PlainText
                                font: Theme.type.labelLarge
                                color: Theme.tovrin.danger
                            }
                        }
                    }
                }
            }
        }

        Component {
            id: filesTitleRow
            SectionHeader {
                objectName: "commit-files-title"
                width: parent ? parent.width : 0
                rightInset: 0
                title: parent ? parent.text : ""
            }
        }

        Component {
            id: noFilesRow
            EmptyState {
                objectName: "commit-no-files"
                width: parent ? parent.width : 0
                icon: "inventory_2"
                title: "No file changes returned"
                message: "This can happen for an empty commit or a change GitHub cannot render."
            }
        }

        Component {
            id: fileHeadRow
            Item {
                id: head
                readonly property Item slot: parent
                width: slot ? slot.width : 0
                implicitHeight: headColumn.height + 28
                // The top of the file's card: rounded above, square where the patch follows.
                Rectangle {
                    y: 12
                    width: parent.width
                    height: parent.height - 12
                    radius: 16
                    color: Theme.surfaceContainerLow
                    border.color: Theme.outline
                }
                Rectangle {
                    x: 1
                    y: parent.height - 16
                    width: parent.width - 2
                    height: 16
                    color: Theme.surfaceContainerLow
                }
                Rectangle { x: 0; y: parent.height - 16; width: 1; height: 16; color: Theme.outline }
                Rectangle { x: parent.width - 1; y: parent.height - 16; width: 1; height: 16; color: Theme.outline }
                Column {
                    id: headColumn
                    x: 16
                    y: 24
                    width: parent.width - 32
                    spacing: 4
                    RowLayout {
                        width: parent.width
                        spacing: 8
                        VaskIcon { name: "insert_drive_file"; outlined: true; size: 18; color: Theme.onSurfaceVariant }
                        TextEdit {
                            objectName: "commit-file-name"
                            Layout.fillWidth: true
                            text: head.slot ? head.slot.fileName : ""
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAnywhere
                            font.family: Theme.textFont
                            font.pixelSize: 14
                            font.weight: Font.Bold
                            color: Theme.onSurface
                            selectionColor: Qt.alpha(Theme.primary, 0.3)
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                    Text {
                        objectName: "commit-file-previous"
                        visible: head.slot && head.slot.previousName.length > 0
                        width: parent.width
                        text: head.slot ? "from " + head.slot.previousName : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        font: Theme.type.bodySmall
                        color: Theme.tovrin.muted
                    }
                    Row {
                        spacing: 12
                        Text {
                            text: head.slot ? head.slot.status : ""
                            textFormat: Text.PlainText
                            font: Theme.type.labelMedium
                            color: Theme.onSurfaceVariant
                        }
                        Text {
                            text: head.slot ? head.slot.additionsText : ""
                            textFormat: Text.PlainText
                            font: Theme.type.labelMedium
                            color: Theme.tovrin.success
                        }
                        Text {
                            text: head.slot ? head.slot.deletionsText : ""
                            textFormat: Text.PlainText
                            font: Theme.type.labelMedium
                            color: Theme.tovrin.danger
                        }
                    }
                }
            }
        }

        Component {
            id: lineRow
            Item {
                id: line
                readonly property Item slot: parent
                width: slot ? slot.width : 0
                implicitHeight: patch.implicitHeight
                PatchLineRow {
                    id: patch
                    objectName: line.slot ? "patch-line-" + line.slot.index : ""
                    x: 1
                    width: parent.width - 2
                    height: implicitHeight
                    text: line.slot ? line.slot.text : ""
                    tone: line.slot ? line.slot.tone : "context"
                    blockWidth: line.slot ? root.blockWidthOf(line.slot.columns) : width
                    offset: line.slot ? root.offsetOf(line.slot.fileKey) : 0
                    scrollHandler: dx => root.scrollTo(line.slot.fileKey, root.offsetOf(line.slot.fileKey) + dx, patch.width,
                                                       line.slot.columns)
                }
                Rectangle { x: 0; width: 1; height: parent.height; color: Theme.outline }
                Rectangle { x: parent.width - 1; width: 1; height: parent.height; color: Theme.outline }
            }
        }

        Component {
            id: noPatchRow
            Item {
                id: noPatch
                readonly property Item slot: parent
                width: slot ? slot.width : 0
                implicitHeight: sentence.height + 16
                Rectangle { anchors.fill: parent; color: Theme.surfaceContainerLow }
                Rectangle { x: 0; width: 1; height: parent.height; color: Theme.outline }
                Rectangle { x: parent.width - 1; width: 1; height: parent.height; color: Theme.outline }
                Text {
                    id: sentence
                    objectName: "commit-no-patch"
                    x: 16
                    y: 8
                    width: parent.width - 32
                    text: noPatch.slot ? noPatch.slot.text : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.type.bodySmall
                    color: Theme.onSurfaceVariant
                }
            }
        }

        // The bottom of the file's card, with the sideways scroll bar of its patch.
        Component {
            id: fileEndRow
            Item {
                id: end
                readonly property Item slot: parent
                readonly property real blockWidth: slot ? root.blockWidthOf(slot.columns) : 0
                readonly property bool scrolls: slot && slot.columns > 0 && blockWidth > width - 2
                width: slot ? slot.width : 0
                implicitHeight: 16 + 4
                Rectangle {
                    width: parent.width
                    height: 16
                    radius: 16
                    color: Theme.surfaceContainerLow
                    border.color: Theme.outline
                }
                Rectangle { x: 1; width: parent.width - 2; height: 8; color: Theme.surfaceContainerLow }
                Rectangle { x: 0; width: 1; height: 8; color: Theme.outline }
                Rectangle { x: parent.width - 1; width: 1; height: 8; color: Theme.outline }
                Flickable {
                    id: bar
                    visible: end.scrolls
                    x: 1
                    width: parent.width - 2
                    height: 12
                    contentWidth: end.blockWidth
                    contentHeight: height
                    flickableDirection: Flickable.HorizontalFlick
                    interactive: false
                    contentX: end.slot ? root.offsetOf(end.slot.fileKey) : 0
                    onContentXChanged: if (end.slot)
                        root.scrollTo(end.slot.fileKey, contentX, width, end.slot.columns)
                    T.ScrollBar.horizontal: VaskScrollBar { policy: T.ScrollBar.AlwaysOn }
                }
                // The patch scrolls sideways from the keyboard too: Tab reaches the bar, the arrow
                // keys move it a few characters, Home and End go to either edge.
                Item {
                    id: keys
                    objectName: end.slot ? "patch-scroll-" + end.slot.index : ""
                    visible: end.scrolls
                    anchors.fill: bar
                    activeFocusOnTab: end.scrolls
                    Accessible.role: Accessible.ScrollBar
                    Accessible.name: "Scroll the patch of " + (end.slot ? end.slot.fileName : "") + " sideways"
                    Accessible.focusable: true
                    Accessible.focused: activeFocus
                    function moveBy(dx) {
                        if (end.slot)
                            root.scrollTo(end.slot.fileKey, root.offsetOf(end.slot.fileKey) + dx, width, end.slot.columns)
                    }
                    Keys.onPressed: event => {
                        const step = 8 * root.charWidth
                        if (event.key === Qt.Key_Left)
                            keys.moveBy(-step)
                        else if (event.key === Qt.Key_Right)
                            keys.moveBy(step)
                        else if (event.key === Qt.Key_Home)
                            keys.moveBy(-end.blockWidth)
                        else if (event.key === Qt.Key_End)
                            keys.moveBy(end.blockWidth)
                        else
                            return
                        event.accepted = true
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -2
                        radius: 6
                        color: "transparent"
                        border.width: 2
                        border.color: keys.activeFocus ? Theme.primary : "transparent"
                    }
                }
            }
        }

    }
}

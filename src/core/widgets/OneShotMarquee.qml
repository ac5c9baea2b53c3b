import QtQuick
import Tovrin.Core

// One line of text that, when it does not fit, scrolls once to show its end and back:
// 900 ms pause, 42 px/s to the end, 320 ms pause, 560 ms back. A new text plays once again.
// The user cannot scroll it.
Flickable {
    id: root

    property string text
    property font textFont: Theme.type.bodyMedium
    property color textColor: Theme.onSurface
    property bool played: false
    readonly property real maxOffset: Math.max(0, label.implicitWidth - width)

    interactive: false
    clip: true
    contentWidth: label.implicitWidth
    contentHeight: label.implicitHeight
    implicitHeight: label.implicitHeight
    flickableDirection: Flickable.HorizontalFlick

    Text {
        id: label
        text: root.text
        textFormat: Text.PlainText
        font: root.textFont
        color: root.textColor
        maximumLineCount: 1
    }

    onTextChanged: {
        played = false
        play.stop()
        contentX = 0
        Qt.callLater(tryPlay)
    }
    onWidthChanged: Qt.callLater(tryPlay)
    onMaxOffsetChanged: Qt.callLater(tryPlay)
    Component.onCompleted: Qt.callLater(tryPlay)

    function tryPlay() {
        if (played || width <= 0 || maxOffset <= 0)
            return
        played = true
        toEnd.to = maxOffset
        toEnd.duration = Math.round(maxOffset / 42 * 1000)
        play.start()
    }

    // Destroying the marquee stops the animation with it, so nothing runs after it has gone.
    SequentialAnimation {
        id: play
        PauseAnimation { duration: 900 }
        NumberAnimation { id: toEnd; target: root; property: "contentX"; easing.type: Easing.InOutQuad }
        PauseAnimation { duration: 320 }
        NumberAnimation { target: root; property: "contentX"; to: 0; duration: 560; easing.type: Easing.InOutQuad }
    }
}

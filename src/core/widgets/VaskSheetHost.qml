import QtQuick
import QtQuick.Templates as T
import Tovrin.Core

// One open sheet: a bottom sheet in compact windows, a centred desktop dialog otherwise.
// Created and opened by VaskSheet.show(); destroys itself once it has reported its result.
VaskLayer {
    id: host

    property bool compact: false
    property var result
    property bool completed: false
    // The item that opened it; null once that item is gone.
    property Item caller
    property Item sheet
    // How far the compact sheet has been dragged down.
    property real dragOffset: 0
    readonly property real topGap: 24
    readonly property real windowWidth: parent ? parent.width : 0
    readonly property real windowHeight: parent ? parent.height : 0
    // The band at the window's foot a shown notice stands in: the sheet keeps its controls out of
    // it, so the notice's close button never stands over one of them ("Create").
    property real noticeBand: VaskSheet.noticeBand
    Behavior on noticeBand {
        NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
    }

    signal finished(var result)

    function present(component, properties) {
        // The form is chosen once, from the window's size class when the sheet opens: the
        // window's own width, as its root item may not have been sized yet in its first turn.
        const shown = parent ? parent.Window.window : null
        notePlace()
        compact = VaskLayoutSize.of(shown ? shown.width : windowWidth) === VaskLayoutSize.Compact
        sheet = component.createObject(compact ? sheetFrame.holder : dialogFrame.holder, properties)
        if (sheet)
            sheet.anchors.fill = sheet.parent
        open()
    }

    // Closes with `value`; the first call wins.
    function finish(value) {
        if (completed || closing)
            return
        result = value
        closing = true
        close()
    }
    property bool closing: false

    padding: 0
    closePolicy: T.Popup.CloseOnPressOutside

    width: compact ? windowWidth : dialogFrame.dialogWidth
    height: compact ? Math.max(0, windowHeight - topGap) : dialogFrame.dialogHeight
    x: compact ? 0 : Math.round((windowWidth - width) / 2)
    y: compact ? topGap + dragOffset
               : Math.min(Math.round((windowHeight - height) / 2), windowHeight - noticeBand - height)

    background: Item {}

    contentItem: FocusScope {
        id: scope
        focus: true
        // Lets VaskSheet.close() find this host from any item of the sheet.
        readonly property var vaskSheetHost: host

        VaskSheetContent {
            id: sheetFrame
            visible: host.compact
            anchors.fill: parent
            footInset: host.noticeBand
            onDragged: dy => host.dragOffset = Math.max(0, host.dragOffset + dy)
            onDragReleased: {
                if (host.dragOffset > host.height * 0.25)
                    host.finish(undefined)
                else
                    host.dragOffset = 0
            }
        }
        VaskDesktopDialog {
            id: dialogFrame
            visible: !host.compact
            windowWidth: host.windowWidth
            windowHeight: host.windowHeight
            footBand: host.noticeBand
        }

        // A plain Escape dismisses; with a modifier it does nothing.
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Escape) {
                event.accepted = true
                if (event.modifiers === Qt.NoModifier)
                    host.finish(undefined)
            }
        }
    }

    Behavior on dragOffset {
        enabled: !sheetFrame.dragging
        NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
    }

    enter: Transition {
        NumberAnimation {
            property: host.compact ? "dragOffset" : "opacity"
            from: host.compact ? host.height : 0
            to: host.compact ? 0 : 1
            duration: host.compact ? 280 : 150
            easing.type: Easing.OutCubic
        }
    }
    exit: Transition {
        NumberAnimation {
            property: host.compact ? "dragOffset" : "opacity"
            to: host.compact ? host.height : 0
            duration: host.compact ? 220 : 120
            easing.type: Easing.InCubic
        }
    }

    // The keyboard has gone back: a sheet the result opens comes back here in turn.
    onLayerClosed: {
        if (completed)
            return
        completed = true
        finished(result)
        destroy()
    }
}

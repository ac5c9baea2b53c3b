import QtQuick
import Tovrin.Core

// Back arrow of a page header. It takes no space when its navigator has nothing to go back to.
// The navigator is the `router` when one is given (the app's Router, which lives outside the item
// tree: `canPop`, `pop()`), otherwise the closest ancestor with `depth` and `pop()` (a StackView).
// A StackView that offers `maybePop()` lets its current page refuse to be left.
Item {
    id: root

    property var router: null
    property var navigator: findNavigator(parent)
    readonly property bool canPop: router ? router.canPop
        : navigator !== null && navigator !== undefined && navigator.depth > 1

    implicitWidth: canPop ? button.implicitWidth : 0
    implicitHeight: canPop ? button.implicitHeight : 0

    function findNavigator(start) {
        for (let p = start; p; p = p.parent) {
            if (p.depth !== undefined && typeof p.pop === "function")
                return p
        }
        return null
    }

    function goBack() {
        if (!canPop)
            return
        if (router)
            router.pop()
        else if (typeof navigator.maybePop === "function")
            navigator.maybePop()
        else
            navigator.pop()
    }

    VaskIconButton {
        id: button
        visible: root.canPop
        icon: "arrow_back"
        tooltip: "Back"
        filled: true
        size: 44
        pressHandler: root.canPop ? root.goBack : null
    }
}

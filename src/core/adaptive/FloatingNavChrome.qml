pragma Singleton
import QtQml

// What the navigation shell tells the pages below it (through its FloatingNavChromeScope):
// whether the side rail shows, and the bottom bar's height. Bindings that call these are
// re-evaluated when the scope's values change.
QtObject {
    // The nearest scope above `item`, or null.
    function scopeOf(item) {
        for (let node = item; node; node = node.parent) {
            if (node.isFloatingNavChromeScope === true)
                return node
        }
        return null
    }
    // True while the side rail shows; false below no scope.
    function hasSideNavigationOf(item) {
        const scope = scopeOf(item)
        return scope !== null && scope.hasSideNavigation
    }
    // The bottom bar's height (0 while the rail shows, and below no scope).
    function bottomNavHeightOf(item) {
        const scope = scopeOf(item)
        return scope !== null ? scope.bottomNavHeight : 0
    }
}

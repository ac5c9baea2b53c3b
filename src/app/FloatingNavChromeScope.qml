import QtQuick

// Holds the tab pages and tells them about the navigation chrome: whether the side rail shows,
// and the bottom bar's height (0 while the rail shows).
Item {
    id: scope
    objectName: "floating-nav-chrome-scope"
    property real bottomNavHeight: 0
    property bool hasSideNavigation: false
    // How FloatingNavChrome.hasSideNavigationOf() knows the scope.
    readonly property bool isFloatingNavChromeScope: true
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }
}

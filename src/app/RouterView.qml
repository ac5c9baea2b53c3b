import QtQuick
import Tovrin.Core
import Tovrin.App

// The root navigator: the router's pages, bottom first; only the top one shows, the ones below
// keep their state.
Item {
    id: view
    property Router router: null
    property SyncRefresh refresher: null

    Repeater {
        id: stack
        model: view.router ? view.router.pages : null

        delegate: Item {
            id: page
            required property int index
            required property string kind
            required property string screen
            required property var arguments
            required property string location
            required property bool background
            readonly property bool isTop: index === stack.count - 1

            // Sized by bindings, not anchors: anchors apply only once the page is complete,
            // and the page's content would be made at no size, then laid out again.
            width: view.width
            height: view.height
            visible: isTop
            enabled: isTop

            // The page above it, or the sign-in page over all, closed: the keyboard comes back
            // where it was on this page.
            KeyboardReturn {
                scope: page
                shown: page.visible && page.enabled
            }

            Loader {
                anchors.fill: parent
                sourceComponent: page.kind === "shell" ? shell : page.kind === "notFound" ? notFound : routed
            }

            Component {
                id: shell
                AppShell {
                    router: view.router
                    refresher: view.refresher
                    active: page.isTop
                }
            }
            Component {
                id: notFound
                PageNotFound {
                    router: view.router
                    location: page.location
                }
            }
            Component {
                id: routed
                RoutePage {
                    router: view.router
                    refresher: view.refresher
                    screen: page.screen
                    arguments: page.arguments
                    background: page.background
                }
            }

            // Pages pushed above others come in with a short fade.
            NumberAnimation on opacity {
                running: page.index > 0
                from: 0
                to: 1
                duration: 150
            }
        }
    }
}

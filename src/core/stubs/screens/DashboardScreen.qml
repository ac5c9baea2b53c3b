import QtQuick
import Tovrin.Core

// Stand-in until its subsystem brings the real screen.
PlaceholderScreen {
    objectName: "dashboard-screen"

    title: "Home"
    details: []
}

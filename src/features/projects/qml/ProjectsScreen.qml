import QtQuick
import Tovrin.Core
import Tovrin.Projects

// Stand-in until its subsystem brings the real screen.
PlaceholderScreen {
    objectName: "projects-screen"

    title: "Projects"
    details: []
}

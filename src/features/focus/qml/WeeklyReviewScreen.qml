import QtQuick
import Tovrin.Core
import Tovrin.Focus

// Stand-in until its subsystem brings the real screen.
PlaceholderScreen {
    objectName: "weekly-review-screen"

    title: "Weekly review"
    details: []
}

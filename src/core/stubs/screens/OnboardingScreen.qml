import QtQuick
import QtQuick.Controls
import Tovrin.Core

// Stand-in until the overview subsystem brings the first-run pages; "Skip" goes to the Home tab.
// (Recording onboarding as complete is the real screen's work.)
PlaceholderScreen {
    id: onboarding
    objectName: "onboarding-screen"
    title: "Welcome to Tovrin"

    Button {
        objectName: "onboarding-skip"
        text: "Skip"
        onClicked: onboarding.router.go("/")
    }
}

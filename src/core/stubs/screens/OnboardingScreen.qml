import QtQuick
import Tovrin.Core

// Stand-in until the overview subsystem brings the first-run pages; "Skip" goes to the Home tab.
// (Recording onboarding as complete is the real screen's work.)
PlaceholderScreen {
    id: onboarding
    objectName: "onboarding-screen"
    title: "Welcome to Tovrin"

    VaskButton {
        objectName: "onboarding-skip"
        fullWidth: false
        emphasis: VaskButtonEmphasis.Secondary
        label: "Skip"
        pressHandler: () => onboarding.router.go("/")
    }
}

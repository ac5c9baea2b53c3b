import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Onboarding

// The first-run introduction: four pages to read or swipe through, "Skip" at any time, and on
// the last page the reminder permission. Finishing either way lands on Home.
Rectangle {
    id: screen
    objectName: "onboarding-screen"
    property Router router: null
    color: Theme.surface

    Connections {
        target: OnboardingNotifier
        function onFinished() {
            if (screen.router)
                screen.router.go("/")
        }
        function onAdvanced(page) { pages.moveTo(page) }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 12
        anchors.bottomMargin: 24
        spacing: 0

        VaskTextButton {
            objectName: "onboarding-skip"
            Layout.alignment: Qt.AlignRight
            Layout.rightMargin: 12
            label: "Skip"
            textColor: Theme.onSurfaceVariant
            pressHandler: OnboardingNotifier.busy ? null : () => OnboardingNotifier.pressSkip()
            opacity: OnboardingNotifier.busy ? 0.4 : 1
        }

        ListView {
            id: pages
            objectName: "onboarding-pages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            interactive: !OnboardingNotifier.busy
            model: OnboardingNotifier.pages
            delegate: OnboardingPageView {
                width: pages.width
                height: pages.height
            }
            readonly property real position: width > 0 ? contentX / width : 0

            function moveTo(index) {
                slide.stop()
                slide.from = contentX
                slide.to = Math.max(0, Math.min(count - 1, index)) * width
                slide.start()
            }
            // The state follows the page that is shown, however it got there.
            onMovementEnded: {
                if (width > 0)
                    OnboardingNotifier.goTo(Math.round(contentX / width))
            }
            onWidthChanged: positionViewAtIndex(OnboardingNotifier.page, ListView.Beginning)
            Component.onCompleted: positionViewAtIndex(OnboardingNotifier.page, ListView.Beginning)

            NumberAnimation {
                id: slide
                target: pages
                property: "contentX"
                duration: 320
                easing.type: Easing.OutCubic
            }
        }

        Row {
            objectName: "onboarding-indicator"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            spacing: 8
            Repeater {
                model: OnboardingNotifier.pageCount
                Rectangle {
                    required property int index
                    objectName: "onboarding-dot-" + index
                    width: 8
                    height: 8
                    radius: 4
                    // The outline role nearly vanishes on the dark surface; the dots need their own.
                    color: Math.round(pages.position) === index ? Theme.primary : Theme.mix("#FFC2C7D0", "#FF5A5A66")
                    Behavior on color { ColorAnimation { duration: 150 } }
                }
            }
        }

        VaskConstrainedContent {
            Layout.fillWidth: true
            Layout.topMargin: 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            contentWidth: VaskContentWidth.Reading

            ColumnLayout {
                spacing: 12
                Text {
                    objectName: "onboarding-error"
                    Layout.fillWidth: true
                    visible: OnboardingNotifier.error !== ""
                    text: OnboardingNotifier.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font: Theme.type.bodyMedium
                    color: Theme.error
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                VaskButton {
                    objectName: "onboarding-action"
                    Layout.fillWidth: true
                    label: OnboardingNotifier.actionLabel
                    loading: OnboardingNotifier.busy
                    pressHandler: () => OnboardingNotifier.pressAction()
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Tovrin.Core
import Tovrin.Onboarding

// The user guide: eight steps to page through, skip or leave. Wide windows list the steps
// beside the pages; compact ones show the progress above them. Every close is a cancel.
VaskSheetLayout {
    id: sheet
    objectName: "tutorial-tour"
    title: "Tovrin user guide"
    subtitle: "Open it when you need it. Skip any step or cancel at any time."

    readonly property bool compact: host ? host.compact : VaskLayoutSize.of(width) === VaskLayoutSize.Compact
    readonly property int page: tour.page
    readonly property bool lastPage: tour.page === tour.stepCount - 1

    TutorialTourNotifier {
        id: tour
        objectName: "tutorial-tour-state"
    }

    function moveTo(index) { pages.moveTo(index) }
    function next() {
        if (sheet.lastPage)
            sheet.cancel()
        else
            pages.moveTo(tour.page + 1)
    }
    function previous() {
        if (tour.page > 0)
            pages.moveTo(tour.page - 1)
    }
    function skipStep() {
        tour.skipCurrent()
        sheet.next()
    }
    function cancel() { VaskSheet.dismiss(sheet) }

    closeHandler: sheet.cancel

    body: Item {
        RowLayout {
            anchors.fill: parent
            spacing: 0

            Loader {
                Layout.fillHeight: true
                Layout.preferredWidth: 210 + 16 + 12
                active: !sheet.compact
                visible: active
                sourceComponent: Item {
                    ListView {
                        objectName: "tutorial-step-list"
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 12
                        anchors.topMargin: 16
                        anchors.bottomMargin: 16
                        clip: true
                        spacing: 4
                        boundsBehavior: Flickable.StopAtBounds
                        model: tour.steps
                        delegate: TutorialNavCard {
                            width: ListView.view.width
                            current: index === tour.page
                            pressHandler: () => sheet.moveTo(index)
                        }
                    }
                    Rectangle {
                        anchors.right: parent.right
                        width: 1
                        height: parent.height
                        color: Theme.outlineVariant
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                RowLayout {
                    objectName: "tutorial-progress"
                    visible: sheet.compact
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.topMargin: 14
                    spacing: 12

                    Text {
                        objectName: "tutorial-progress-label"
                        text: tour.progressLabel
                        textFormat: Text.PlainText
                        font: Theme.type.labelMedium
                        color: Theme.onSurfaceVariant
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 6
                        radius: 3
                        color: Theme.surfaceContainerHighest
                        Rectangle {
                            objectName: "tutorial-progress-bar"
                            width: parent.width * (tour.page + 1) / tour.stepCount
                            height: parent.height
                            radius: 3
                            color: Theme.primary
                            Behavior on width { NumberAnimation { duration: 320; easing.type: Easing.OutCubic } }
                        }
                    }
                }

                ListView {
                    id: pages
                    objectName: "tutorial-pages"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    orientation: ListView.Horizontal
                    snapMode: ListView.SnapOneItem
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    model: tour.steps
                    cacheBuffer: width
                    delegate: TutorialStepView {
                        width: pages.width
                        height: pages.height
                        compact: sheet.compact
                    }

                    function moveTo(index) {
                        const bounded = Math.max(0, Math.min(count - 1, index))
                        const target = bounded * width
                        // The state moves with the press, not when the slide ends: a Skip pressed
                        // during the slide marks the step being shown.
                        tour.goTo(bounded)
                        slide.stop()
                        slide.from = contentX
                        slide.to = target
                        slide.start()
                    }
                    // The state follows the page that is shown, however it got there.
                    function settle() {
                        if (width > 0)
                            tour.goTo(Math.round(contentX / width))
                    }
                    onMovementEnded: settle()
                    onWidthChanged: positionViewAtIndex(tour.page, ListView.Beginning)

                    NumberAnimation {
                        id: slide
                        target: pages
                        property: "contentX"
                        duration: 320
                        easing.type: Easing.OutCubic
                        onFinished: pages.settle()
                    }
                }
            }
        }
    }

    footer: Loader {
        sourceComponent: sheet.compact ? compactActions : wideActions
    }

    Component {
        id: wideActions
        RowLayout {
            objectName: "tutorial-desktop-actions"
            spacing: 8
            VaskButton {
                objectName: "tutorial-cancel"
                Layout.preferredWidth: 1
                emphasis: VaskButtonEmphasis.Secondary
                label: "Cancel"
                pressHandler: sheet.cancel
            }
            VaskButton {
                objectName: "tutorial-previous"
                visible: tour.page > 0
                Layout.preferredWidth: 1
                emphasis: VaskButtonEmphasis.Secondary
                label: "Previous"
                pressHandler: sheet.previous
            }
            VaskButton {
                objectName: "tutorial-skip-step"
                Layout.preferredWidth: 1
                emphasis: VaskButtonEmphasis.Secondary
                label: "Skip step"
                pressHandler: sheet.skipStep
            }
            VaskButton {
                objectName: "tutorial-next"
                Layout.preferredWidth: 1
                label: sheet.lastPage ? "Finish" : "Next"
                icon: "chevron_right"
                iconTrailing: true
                pressHandler: sheet.next
            }
        }
    }

    Component {
        id: compactActions
        GridLayout {
            columns: 2
            rowSpacing: 12
            columnSpacing: 12
            VaskButton {
                objectName: "tutorial-next"
                Layout.preferredWidth: 1
                label: sheet.lastPage ? "Finish" : "Next step"
                pressHandler: sheet.next
            }
            VaskButton {
                objectName: "tutorial-previous"
                Layout.preferredWidth: 1
                emphasis: VaskButtonEmphasis.Secondary
                label: "Previous step"
                pressHandler: tour.page > 0 ? sheet.previous : null
            }
            VaskButton {
                objectName: "tutorial-skip-step"
                Layout.preferredWidth: 1
                emphasis: VaskButtonEmphasis.Secondary
                label: "Skip this step"
                pressHandler: sheet.skipStep
            }
            VaskButton {
                objectName: "tutorial-cancel"
                Layout.preferredWidth: 1
                emphasis: VaskButtonEmphasis.Secondary
                label: "Cancel tutorial"
                pressHandler: sheet.cancel
            }
        }
    }
}

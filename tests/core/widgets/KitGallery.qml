import QtQuick
import Tovrin.Core

// Every kit component once, for the screenshot test.
Rectangle {
    id: gallery

    // The theme follows this, so a test can render both themes.
    property bool dark: false
    property bool chipOn: true
    property int segment: 1
    property bool switchOn: true
    property date picked: new Date(2024, 2, 5)

    color: Theme.surface

    Binding {
        target: Theme
        property: "dark"
        value: gallery.dark
    }
    implicitHeight: page.implicitHeight

    VaskConstrainedContent {
        id: page
        width: parent.width
        contentWidth: VaskContentWidth.Grid

        Column {
            spacing: 16
            bottomPadding: 24

            ScreenHeader {
                width: parent.width
                contentWidth: VaskContentWidth.Grid
                title: "Kit gallery"
                subtitle: "Every shared component, light and dark"
                actions: [
                    VaskIconButton { icon: "refresh"; tooltip: "Refresh"; filled: true; pressHandler: () => {} }
                ]
            }

            Column {
                x: 20
                width: parent.width - 40
                spacing: 16

                SectionHeader { width: parent.width; title: "Buttons" }
                VaskAdaptiveGrid {
                    width: parent.width
                    VaskButtonStack {
                        VaskButton { label: "Save changes"; icon: "check"; pressHandler: () => {} }
                        VaskButton { label: "Secondary"; emphasis: VaskButtonEmphasis.Secondary; pressHandler: () => {} }
                        VaskButton { label: "Delete project"; emphasis: VaskButtonEmphasis.Danger; pressHandler: () => {} }
                    }
                    VaskButtonStack {
                        VaskButton { label: "Saving"; loading: true; pressHandler: () => {} }
                        VaskButton { label: "Disabled" }
                        Row {
                            spacing: 8
                            VaskIconButton { icon: "edit"; tooltip: "Edit"; filled: true; pressHandler: () => {} }
                            VaskIconButton { icon: "more_horiz"; tooltip: "More"; pressHandler: () => {} }
                            VaskIconButton { icon: "delete"; tooltip: "Delete"; filled: true; foregroundColor: Theme.error; pressHandler: () => {} }
                            VaskIconButton { icon: "close"; tooltip: "Close"; filled: true; size: 36 }
                            PrimaryGradientButton { label: "Create project"; pressHandler: () => {} }
                        }
                    }
                }

                SectionHeader { width: parent.width; title: "Selection" }
                Flow {
                    width: parent.width
                    spacing: 8
                    VaskChip { label: "Selected"; selected: gallery.chipOn; selectionHandler: v => gallery.chipOn = v }
                    VaskChip { label: "Not selected"; selectionHandler: v => {} }
                    VaskChip { label: "Bug"; selected: true; accentColor: "#EF4444"; selectionHandler: v => {} }
                    VaskChip { label: "Feature"; accentColor: "#10B981"; selectionHandler: v => {} }
                    VaskSwitch { accessibleName: "Reminders"; value: gallery.switchOn; changeHandler: v => gallery.switchOn = v }
                    VaskSwitch { accessibleName: "Sounds"; value: false; changeHandler: v => {} }
                }
                VaskSegmented {
                    width: Math.min(parent.width, 420)
                    accessibleName: "View"
                    labels: ["List", "Board", "Roadmap"]
                    selectedIndex: gallery.segment
                    changeHandler: i => gallery.segment = i
                }

                SectionHeader { width: parent.width; title: "Fields" }
                VaskAdaptiveGrid {
                    width: parent.width
                    VaskTextField { label: "Project name"; hint: "e.g. Tovrin"; prefixIcon: "folder" }
                    VaskTextField { label: "Code"; text: "12"; maximumLength: 6; errorText: "Enter the 6-digit code" }
                }

                SectionHeader { width: parent.width; title: "Rows and cards" }
                VaskSplitView {
                    width: parent.width
                    primary: Column {
                        spacing: 8
                        VaskListTile {
                            width: parent.width
                            title: "Weekly review"
                            subtitle: "Every Friday at 4:00 PM"
                            leading: GradientAvatar { icon: "event"; size: 36; cornerRadius: 10 }
                            trailing: VaskSwitch { accessibleName: "Weekly review"; value: true; changeHandler: v => {} }
                            tapHandler: () => {}
                        }
                        VaskListTile {
                            width: parent.width
                            title: "Plain row without handler"
                            leading: VaskIcon { name: "info"; size: 20; color: Theme.onSurfaceVariant }
                        }
                        VaskCard {
                            width: parent.width
                            accessibleName: "A pressable card"
                            tapHandler: () => {}
                            Text { text: "A pressable card"; font: Theme.type.bodyMedium; color: Theme.onSurface }
                        }
                        InfoHint { width: parent.width; icon: "lightbulb"; text: "Drag a row by its handle to change the order of phases." }
                        Flow {
                            width: parent.width
                            spacing: 6
                            InfoChip { label: "Done"; icon: "check_circle"; chipColor: Theme.tovrin.success }
                            InfoChip { label: "Pending"; icon: "schedule"; chipColor: Theme.tovrin.warning }
                            InfoChip { label: "Muted"; icon: "label" }
                        }
                    }
                    secondary: Column {
                        spacing: 8
                        SurfaceCard {
                            width: parent.width
                            Column {
                                spacing: 8
                                SkeletonBox { width: parent.width * 0.6; height: 18 }
                                SkeletonBox { width: parent.width; height: 14 }
                                SkeletonBox { width: parent.width * 0.8; height: 14 }
                            }
                        }
                        GlassPanel {
                            width: parent.width
                            OneShotMarquee { text: "octo-org/a-very-long-repository-name-that-does-not-fit" }
                        }
                        VaskReorderableList {
                            width: parent.width
                            height: 3 * 48
                            rows: ["Discovery", "Build", "Release"]
                            rowDelegate: Component {
                                VaskListTile { property var rowData; title: rowData || "" }
                            }
                        }
                    }
                }

                SectionHeader { width: parent.width; title: "Pickers" }
                Flow {
                    width: parent.width
                    spacing: 24
                    VaskDatePicker { selectedDate: gallery.picked; dateHandler: d => gallery.picked = d }
                    VaskTimePicker { hour: 16; minute: 30 }
                }

                EmptyState {
                    width: parent.width
                    icon: "inbox"
                    title: "No projects yet"
                    message: "Create a project to start planning."
                    actionLabel: "Create project"
                    actionHandler: () => {}
                }
                AppVersionLabel { width: parent.width; version: "1.0.0+1" }
            }
        }
    }
}

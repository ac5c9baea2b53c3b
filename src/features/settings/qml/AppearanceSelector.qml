import QtQuick
import Tovrin.Core
import Tovrin.Settings

// System, light or dark: applied and stored as soon as a segment is chosen.
VaskSegmented {
    objectName: "appearance-selector"
    accessibleName: "Appearance"
    labels: ["System", "Light", "Dark"]
    selectedIndex: SettingsNotifier.themeIndex
    changeHandler: index => SettingsNotifier.setThemeIndex(index)
}

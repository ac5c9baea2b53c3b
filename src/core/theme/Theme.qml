pragma Singleton
import QtQuick

// The light and dark themes. Every screen reads its colours, text styles and radii here.
// `dark` is bound by the application to the theme choice; colours animate over 200 ms.
QtObject {
    id: theme

    property bool dark: false
    readonly property int animationMs: 200

    // 0 is the light theme, 1 the dark one; runs between them when `dark` changes.
    property real darkness: 0
    property NumberAnimation darknessAnimation: NumberAnimation {
        target: theme
        property: "darkness"
        duration: theme.animationMs
        easing.type: Easing.Linear
    }
    onDarkChanged: {
        darknessAnimation.stop()
        darknessAnimation.to = dark ? 1 : 0
        darknessAnimation.start()
    }
    // QML reads `property color onX: …` as a handler when a property `x` exists (onPrimary next to
    // primary), so the "on" roles get their bindings here instead of in their declarations.
    Component.onCompleted: {
        darkness = dark ? 1 : 0
        onPrimary = Qt.binding(() => theme.mix("#FFFFFFFF", "#FF001A44"))
        onPrimaryContainer = Qt.binding(() => theme.mix("#FF1D4ED8", "#FFDCE7FF"))
        onSecondary = Qt.binding(() => theme.mix("#FFFFFFFF", "#FF2A0F5C"))
        onSecondaryContainer = Qt.binding(() => theme.mix("#FF3B1A78", "#FFEADDFF"))
        onTertiary = Qt.binding(() => theme.mix("#FFFFFFFF", "#FF00291D"))
        onTertiaryContainer = Qt.binding(() => theme.mix("#FF06432F", "#FFCFF5E6"))
        onError = Qt.binding(() => theme.mix("#FFFFFFFF", "#FF5C0F09"))
        onErrorContainer = Qt.binding(() => theme.mix("#FF6B1109", "#FFFFDAD6"))
        onSurface = Qt.binding(() => theme.mix("#FF15161C", "#FFECECEF"))
        onSurfaceVariant = Qt.binding(() => theme.mix("#FF61646E", "#FF9A9AA4"))
        onInverseSurface = Qt.binding(() => theme.mix("#FFF3F4F7", "#FF14152B"))
    }

    function channel(hex, index) {
        return parseInt(hex.substr(1 + index * 2, 2), 16) / 255
    }
    // The colour `darkness` of the way from `light` to `dark` ("#AARRGGBB" texts).
    function mix(light, dark) {
        const t = darkness
        const at = i => channel(light, i) + (channel(dark, i) - channel(light, i)) * t
        return Qt.rgba(at(1), at(2), at(3), at(0))
    }

    // Colour scheme roles.
    property color primary: theme.mix("#FF2563EB", "#FF4D8DFF")
    property color onPrimary
    property color primaryContainer: theme.mix("#FFDCE7FF", "#FF1E3A8A")
    property color onPrimaryContainer
    property color secondary: theme.mix("#FF8B5CF6", "#FFA78BFA")
    property color onSecondary
    property color secondaryContainer: theme.mix("#FFEADDFF", "#FF4C1D95")
    property color onSecondaryContainer
    property color tertiary: theme.mix("#FF10B981", "#FF34D399")
    property color onTertiary
    property color tertiaryContainer: theme.mix("#FFCFF5E6", "#FF065F46")
    property color onTertiaryContainer
    property color error: theme.mix("#FFEF4444", "#FFFF8A80")
    property color onError
    property color errorContainer: theme.mix("#FFFFDAD6", "#FF8C2019")
    property color onErrorContainer
    property color surface: theme.mix("#FFFFFFFF", "#FF121216")
    property color onSurface
    property color surfaceContainerLowest: theme.mix("#FFFFFFFF", "#FF050506")
    property color surfaceContainerLow: theme.mix("#FFFBFBFD", "#FF0E0E12")
    property color surfaceContainer: theme.mix("#FFF7F8FA", "#FF121216")
    property color surfaceContainerHigh: theme.mix("#FFEFF1F5", "#FF1B1B21")
    property color surfaceContainerHighest: theme.mix("#FFE7EAEF", "#FF24242C")
    property color onSurfaceVariant
    property color outline: theme.mix("#FFDFE3EA", "#FF2A2A32")
    property color outlineVariant: theme.mix("#FFECEEF2", "#FF1E1E24")
    property color shadow: theme.mix("#FF0B0B10", "#FF000000")
    property color scrim: theme.mix("#FF000000", "#FF000000")
    property color inverseSurface: theme.mix("#FF14152B", "#FFECECEF")
    property color onInverseSurface
    property color inversePrimary: theme.mix("#FF4D8DFF", "#FF2563EB")
    property color surfaceTint: theme.mix("#FF2563EB", "#FF4D8DFF")

    // Canvas: plain surfaces without a colour of their own.
    property color canvas: theme.mix("#FFF7F8FA", "#FF08080A")

    // Colours the scheme has no slot for.
    readonly property QtObject tovrin: QtObject {
        property color success: theme.mix("#FF10B981", "#FF10B981")
        property color warning: theme.mix("#FFF59E0B", "#FFF59E0B")
        property color info: theme.mix("#FF4D8DFF", "#FF4D8DFF")
        property color danger: theme.mix("#FFEF4444", "#FFFF8A80")
        property color muted: theme.mix("#FF61646E", "#FF9A9AA4")
        property color glassFill: theme.mix("#B3FFFFFF", "#14FFFFFF")
        property color glassBorder: theme.mix("#40FFFFFF", "#24FFFFFF")
        property color skeletonBase: theme.mix("#FFE9EBF0", "#FF1B1B21")
        property color skeletonHighlight: theme.mix("#FFF8F9FB", "#FF26262E")
    }

    // Font families; registerAppFonts() loads the bundled files at start.
    readonly property string displayFont: "PlusJakartaSans"
    readonly property string textFont: "Inter"
    // Icon fonts draw an icon for its name: Text { font.family: Theme.iconFont; text: "info" }.
    readonly property string iconFont: "Material Icons"
    readonly property string iconFontOutlined: "Material Icons Outlined"

    // The colour `c` with its opacity set to `opacity`.
    function withOpacity(c, opacity) {
        return Qt.rgba(c.r, c.g, c.b, opacity)
    }

    // Sizes, radii and colours of the kit's components beyond the scheme roles.
    readonly property QtObject components: QtObject {
        readonly property real navigationBarHeight: 72
        property color navigationIndicator: theme.withOpacity(theme.primary, 0.16)
        readonly property real bottomSheetTopRadius: 30
        readonly property real dialogRadius: 24
        readonly property real snackBarRadius: 12
        readonly property real tooltipRadius: 12
        readonly property real listTileRadius: 20
        readonly property real listTileHorizontalPadding: 16
        readonly property real inputPadding: 16
        readonly property real inputFocusBorderWidth: 1.6
        readonly property real inputErrorBorderWidth: 1.2
        readonly property real inputFocusedErrorBorderWidth: 1.6
        readonly property real chipHorizontalPadding: 12
        readonly property real chipVerticalPadding: 8
        readonly property real outlinedButtonBorderWidth: 1
        readonly property real dividerThickness: 1
        readonly property real filledButtonTextSize: 15
        readonly property int filledButtonTextWeight: 700
        property color filledButtonDisabledBackground: theme.withOpacity(theme.primary, 0.4)
        // Navigation bar: labels and icons in primary when selected, else the secondary colour.
        property color navigationSelected: theme.primary
        property color navigationUnselected: theme.onSurfaceVariant
        // Dialogs: surface, radius 24 (above), title headlineSmall, content bodyMedium.
        property color dialogBackground: theme.surface
        property color dialogContent: theme.onSurfaceVariant
        // Tooltips: an inverse box with radius 12 (above), labelMedium text.
        property color tooltipBackground: theme.inverseSurface
        property color tooltipText: theme.onInverseSurface
        // Scroll bars: onSurface at these opacities.
        readonly property real scrollBarOpacity: 0.28
        readonly property real scrollBarPressedOpacity: 0.45
    }

    // Corner radii.
    readonly property QtObject radii: QtObject {
        readonly property real chip: 999
        readonly property real field: 20
        readonly property real button: 20
        readonly property real card: 24
    }

    // Text styles: a font, a line height (multiple of the size) and a colour each. `<style>Line` is
    // that line height in pixels, for Text { lineHeightMode: Text.FixedHeight; lineHeight: … }:
    // a proportional line height would multiply the font's own line spacing, not its size.
    readonly property QtObject type: QtObject {
        property font displayLarge: Qt.font({ family: "PlusJakartaSans", pixelSize: 40, weight: 800, letterSpacing: -1.2 })
        property real displayLargeHeight: 1.04
        readonly property real displayLargeLine: 40 * displayLargeHeight
        property color displayLargeColor: theme.onSurface
        property font displayMedium: Qt.font({ family: "PlusJakartaSans", pixelSize: 32, weight: 800, letterSpacing: -0.8 })
        property real displayMediumHeight: 1.08
        readonly property real displayMediumLine: 32 * displayMediumHeight
        property color displayMediumColor: theme.onSurface
        property font displaySmall: Qt.font({ family: "PlusJakartaSans", pixelSize: 28, weight: 700, letterSpacing: -0.6 })
        property real displaySmallHeight: 1.1
        readonly property real displaySmallLine: 28 * displaySmallHeight
        property color displaySmallColor: theme.onSurface
        property font headlineMedium: Qt.font({ family: "PlusJakartaSans", pixelSize: 24, weight: 700, letterSpacing: -0.4 })
        property real headlineMediumHeight: 1.1
        readonly property real headlineMediumLine: 24 * headlineMediumHeight
        property color headlineMediumColor: theme.onSurface
        property font headlineSmall: Qt.font({ family: "PlusJakartaSans", pixelSize: 20, weight: 700, letterSpacing: -0.2 })
        property real headlineSmallHeight: 1.1
        readonly property real headlineSmallLine: 20 * headlineSmallHeight
        property color headlineSmallColor: theme.onSurface
        property font titleLarge: Qt.font({ family: "PlusJakartaSans", pixelSize: 18, weight: 600, letterSpacing: -0.1 })
        property real titleLargeHeight: 1.1
        readonly property real titleLargeLine: 18 * titleLargeHeight
        property color titleLargeColor: theme.onSurface
        property font titleMedium: Qt.font({ family: "Inter", pixelSize: 16, weight: 600, letterSpacing: 0 })
        property real titleMediumHeight: 1.45
        readonly property real titleMediumLine: 16 * titleMediumHeight
        property color titleMediumColor: theme.onSurface
        property font titleSmall: Qt.font({ family: "Inter", pixelSize: 14, weight: 600, letterSpacing: 0 })
        property real titleSmallHeight: 1.45
        readonly property real titleSmallLine: 14 * titleSmallHeight
        property color titleSmallColor: theme.onSurface
        property font bodyLarge: Qt.font({ family: "Inter", pixelSize: 16, weight: 400, letterSpacing: 0 })
        property real bodyLargeHeight: 1.45
        readonly property real bodyLargeLine: 16 * bodyLargeHeight
        property color bodyLargeColor: theme.onSurface
        property font bodyMedium: Qt.font({ family: "Inter", pixelSize: 14, weight: 400, letterSpacing: 0 })
        property real bodyMediumHeight: 1.45
        readonly property real bodyMediumLine: 14 * bodyMediumHeight
        property color bodyMediumColor: theme.onSurface
        // Pixel sizes are whole numbers in Qt; 12.5 px is given as points at the 96 dpi logical density.
        property font bodySmall: {
            const f = Qt.font({ family: "Inter", weight: 400, letterSpacing: 0 })
            f.pointSize = 9.375 // Qt.font() would round a fractional point size
            return f
        }
        property real bodySmallHeight: 1.4
        readonly property real bodySmallLine: 12.5 * bodySmallHeight
        property color bodySmallColor: theme.onSurfaceVariant
        property font labelLarge: Qt.font({ family: "Inter", pixelSize: 14, weight: 600, letterSpacing: 0 })
        property real labelLargeHeight: 1.45
        readonly property real labelLargeLine: 14 * labelLargeHeight
        property color labelLargeColor: theme.onSurface
        property font labelMedium: Qt.font({ family: "Inter", pixelSize: 12, weight: 600, letterSpacing: 0 })
        property real labelMediumHeight: 1.2
        readonly property real labelMediumLine: 12 * labelMediumHeight
        property color labelMediumColor: theme.onSurfaceVariant
        property font labelSmall: Qt.font({ family: "Inter", pixelSize: 11, weight: 600, letterSpacing: 0 })
        property real labelSmallHeight: 1.2
        readonly property real labelSmallLine: 11 * labelSmallHeight
        property color labelSmallColor: theme.onSurfaceVariant
    }

    // Project keys, task keys and the version line: Inter 600 with a little spacing. Qt 6.4 cannot
    // switch on the "tnum" feature, so digits keep Inter's default (proportional) widths.
    function identifier(size) {
        return Qt.font({ family: "Inter", pixelSize: size === undefined ? 11 : size, weight: 600, letterSpacing: 0.4 })
    }
}

import QtQuick
import Tovrin.Core

// Gives a window's palette the theme's colours. The program draws its own controls from the
// theme, but what the toolkit draws itself (the built-in file chooser: its list, its chosen row,
// its buttons) reads the window's palette, so without this it stays light in the dark theme, or
// mixes the two.
QtObject {
    id: follower

    // The window (a QQuickWindow).
    property var window: null

    // Each palette role and the theme's colour for it.
    readonly property var colours: ({
        window: Theme.surface,
        windowText: Theme.onSurface,
        base: Theme.surface,
        alternateBase: Theme.surfaceContainer,
        text: Theme.onSurface,
        button: Theme.surfaceContainerHigh,
        buttonText: Theme.onSurface,
        brightText: Theme.onPrimary,
        // Fusion's chooser darkens the highlight in a dark window: a container colour with its
        // own text stays readable either way.
        highlight: Theme.primaryContainer,
        highlightedText: Theme.onPrimaryContainer,
        light: Theme.surfaceContainerHighest,
        midlight: Theme.surfaceContainerHigh,
        mid: Theme.outline,
        dark: Theme.outlineVariant,
        shadow: Theme.shadow,
        placeholderText: Theme.tovrin.muted,
        toolTipBase: Theme.inverseSurface,
        toolTipText: Theme.onInverseSurface,
        link: Theme.primary,
        linkVisited: Theme.secondary
    })

    // Read here, not bound: setting a role tells of a changed palette.
    function apply() {
        const palette = follower.window ? follower.window.palette : null
        if (!palette)
            return
        for (const role in follower.colours)
            palette[role] = follower.colours[role]
    }
    onWindowChanged: apply()
    onColoursChanged: apply()
    Component.onCompleted: apply()
}

import QtQuick
import Tovrin.Core

// A one-line title in the given style's own colour (primary when the style has none).
// It paints no gradient.
Text {
    property color styleColor: Theme.primary

    textFormat: Text.PlainText
    color: styleColor
    elide: Text.ElideRight
    maximumLineCount: 1
}

import QtQuick
import Tovrin.Core

// One glyph of the bundled icon fonts, named by its ligature ("close", "arrow_back").
Text {
    property string name
    property bool outlined: false
    property real size: 24

    text: name
    textFormat: Text.PlainText
    font.family: outlined ? Theme.iconFontOutlined : Theme.iconFont
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}

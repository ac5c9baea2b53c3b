import QtQuick
import Tovrin.Core

// One icon of the bundled icon fonts, drawn from its name ("error_outline", "check_circle").
Text {
    property string name
    property bool outlined: false
    property real size: 24

    text: name
    textFormat: Text.PlainText
    font.family: outlined ? Theme.iconFontOutlined : Theme.iconFont
    font.pixelSize: size
    color: Theme.onSurface
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}

import QtQuick

// One glyph of the icon font, named by its ligature ("close", "arrow_back").
// The icon family is loaded by the application; it is requested by name here.
Text {
    property string name
    property real size: 24

    text: name
    textFormat: Text.PlainText
    font.family: "Material Icons"
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}

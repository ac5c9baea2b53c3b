import QtQuick
import Tovrin.Core

Rectangle {
    color: Theme.canvas
}

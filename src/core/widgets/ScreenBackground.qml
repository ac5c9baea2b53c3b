import QtQuick
import Tovrin.Core

// The surface every routed page stands on.
Rectangle {
    color: Theme.surface
}

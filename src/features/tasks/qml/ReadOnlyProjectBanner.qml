import QtQuick
import Tovrin.Core

// The view-only explanation of a project's write block, as an inline hint; takes no space
// while the project may be changed.
InfoHint {
    id: banner

    objectName: "read-only-project-banner"
    visible: text.length > 0
    height: visible ? implicitHeight : 0
    icon: "visibility"
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

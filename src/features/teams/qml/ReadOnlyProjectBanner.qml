import QtQuick
import Tovrin.Core
import Tovrin.Teams

// The view-only notice of a project; no space while the project may be changed.
Item {
    id: root

    property string projectId
    readonly property string reason: TeamAccess.revision >= 0 ? TeamAccess.readOnlyReason(projectId) : ""

    implicitHeight: reason.length > 0 ? hint.implicitHeight : 0
    visible: reason.length > 0

    InfoHint {
        id: hint
        objectName: "project-read-only"
        width: parent.width
        text: root.reason
        icon: "visibility"
    }
}

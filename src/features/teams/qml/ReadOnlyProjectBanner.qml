import QtQuick
import Tovrin.Core
import Tovrin.Teams

// Why a project may not be changed (view-only, or the access ended and it is still here); no
// space while it may be.
Item {
    id: root

    property string projectId
    readonly property string reason: TeamAccess.revision >= 0 ? TeamAccess.readOnlyReason(projectId) : ""
    readonly property bool ended: TeamAccess.revision >= 0 && TeamAccess.accessEnded(projectId)

    implicitHeight: reason.length > 0 ? hint.implicitHeight : 0
    visible: reason.length > 0

    InfoHint {
        id: hint
        objectName: "project-read-only"
        width: parent.width
        text: root.reason
        icon: root.ended ? "block" : "visibility"
    }
}

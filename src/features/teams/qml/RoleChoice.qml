import QtQuick
import Tovrin.Core

// The three roles a member can be given (never owner), and the chosen one's description.
Column {
    id: root

    // "maintainer", "contributor" or "viewer".
    property string role: "contributor"
    property bool enabled: true
    property string choiceName

    readonly property var roles: ["maintainer", "contributor", "viewer"]
    readonly property var labels: ["Maintainer", "Contributor", "Viewer"]
    readonly property var descriptions: ["Manage people, set the approval steps, sign off a release.",
                                         "Create and edit work, and put a version up for approval.",
                                         "Read and comment."]

    spacing: 8

    VaskSegmented {
        objectName: root.choiceName
        width: parent.width
        enabled: root.enabled
        labels: root.labels
        selectedIndex: root.roles.indexOf(root.role)
        accessibleName: "Role"
        changeHandler: index => root.role = root.roles[index]
    }
    Text {
        objectName: root.choiceName + "-description"
        width: parent.width
        text: root.descriptions[Math.max(0, root.roles.indexOf(root.role))]
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodySmall
        color: Theme.onSurfaceVariant
    }
}

import QtQuick
import Tovrin.Core

// The three roles a member can be given (never owner), and the chosen one's description. A
// drop-down, so the keyboard reaches it: Tab stops on it, the arrow keys change the role, Space
// and Enter open the list.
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
    readonly property var options: roles.map((role, i) => ({ role: role, label: labels[i] }))

    spacing: 8

    VaskDropdown {
        objectName: root.choiceName
        width: parent.width
        enabled: root.enabled
        label: "Role"
        model: root.options
        textRole: "label"
        valueRole: "role"
        selectedValue: root.role
        changeHandler: role => root.role = role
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

import QtQuick
import Tovrin.Core
import Tovrin.Focus

// Stand-in until its subsystem brings the real screen.
PlaceholderScreen {
    objectName: "focus-screen"
    // "tab" (the focus tab) or "page" (the focus-session page).
    property string form: "tab"
    // The project chosen when the page opens; empty for none.
    property string projectId
    title: "Focus"
    details: ["Form: " + form, "Project: " + (projectId.length > 0 ? projectId : "none")]
}

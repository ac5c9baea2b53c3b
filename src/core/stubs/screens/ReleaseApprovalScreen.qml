import QtQuick
import Tovrin.Core

// Stand-in until its subsystem brings the real screen.
PlaceholderScreen {
    objectName: "release-approval-screen"
    property string approvalId
    title: "Release approval"
    details: ["Approval id: " + approvalId]
}

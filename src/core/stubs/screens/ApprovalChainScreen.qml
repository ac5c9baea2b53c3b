import QtQuick
import Tovrin.Core

// Stand-in until its subsystem brings the real screen.
PlaceholderScreen {
    objectName: "approval-chain-screen"
    property string projectId
    title: "Approval chain"
    details: ["Project id: " + projectId]
}

import QtQuick
import Tovrin.Core

// Approve and Reject side by side, and Withdraw, as the request's flags allow. Every button waits
// while any action runs; the running one spins.
Column {
    id: actions

    // ReleaseApprovalView's detail of the request.
    property var request: ({})
    // The action in flight: "", "request", "approve", "reject" or "withdraw".
    property string pendingAction
    // Added to each button's key ("-detail" on the request page).
    property string keySuffix
    property var approveHandler: null
    property var rejectHandler: null
    property var withdrawHandler: null
    readonly property bool idle: pendingAction.length === 0

    spacing: 12

    Row {
        visible: actions.request.canDecide === true
        width: parent.width
        spacing: 12
        VaskButton {
            objectName: "approve-release" + actions.keySuffix
            width: (parent.width - parent.spacing) / 2
            fullWidth: false
            icon: "check"
            label: "Approve"
            loading: actions.pendingAction === "approve"
            pressHandler: actions.idle ? actions.approveHandler : null
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
        VaskButton {
            objectName: "reject-release" + actions.keySuffix
            width: (parent.width - parent.spacing) / 2
            fullWidth: false
            emphasis: VaskButtonEmphasis.Danger
            label: "Reject"
            loading: actions.pendingAction === "reject"
            pressHandler: actions.idle ? actions.rejectHandler : null
            Accessible.role: Accessible.Button
            Accessible.name: label
        }
    }
    VaskButton {
        objectName: "withdraw-release" + actions.keySuffix
        visible: actions.request.canCancel === true
        width: parent.width
        emphasis: VaskButtonEmphasis.Secondary
        label: "Withdraw"
        loading: actions.pendingAction === "withdraw"
        pressHandler: actions.idle ? actions.withdrawHandler : null
        Accessible.role: Accessible.Button
        Accessible.name: label
    }
}

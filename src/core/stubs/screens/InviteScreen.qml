import QtQuick
import Tovrin.Core

// Stand-in until its subsystem brings the real screen.
PlaceholderScreen {
    objectName: "invite-screen"
    property string token
    title: "Invitation"
    details: ["Invitation token: " + token]
}

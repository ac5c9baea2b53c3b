import QtQuick
import Tovrin.Core

// Whether anyone is signed in is not known yet, or could not be read: the stored sign-in lives
// in the system keyring, which may be locked or not running. Stands in for any offer to sign in.
VaskLoadState {
    errorTitle: "Your account could not be read"
    errorMessage: "Your sign-in is kept in the system keyring, which is locked or not running. Unlock it, then try again. Nothing on this device was lost."
    messageInCompact: true
}

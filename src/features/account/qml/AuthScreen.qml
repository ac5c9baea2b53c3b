import QtQuick
import Tovrin.Core
import Tovrin.Account

// The sign-in page, over the whole window while AuthFlow shows it: creating an account,
// signing in and resetting the password. Every opening starts a fresh flow at AuthFlow's step;
// a finished flow shows its toast once and closes the page with yes.
Rectangle {
    id: screen

    // What the page last saw of the state, to react to each change once.
    property int lastStep: AuthStep.SignIn
    property string lastError
    property string lastNotice
    property bool reactedToDone: false

    objectName: "auth-screen"
    visible: AuthFlow.shown
    color: Theme.surface
    focus: visible

    function title(step) {
        switch (step) {
        case AuthStep.SignUpEmail: return "Create an account"
        case AuthStep.SignUpVerify: return "Check your email"
        case AuthStep.SignUpPassword: return "Choose a password"
        case AuthStep.SignIn: return "Sign in"
        case AuthStep.ForgotPassword: return "Reset your password"
        case AuthStep.ResetVerify: return "Check your email"
        case AuthStep.ResetPassword: return "Choose a new password"
        }
        return ""
    }

    function successText(step) {
        switch (step) {
        case AuthStep.SignUpPassword: return "Account created — your work is syncing now"
        case AuthStep.ResetPassword: return "Password changed"
        case AuthStep.SignIn: return "Signed in — your work is syncing now"
        }
        return "Done"
    }

    function remember() {
        lastStep = AuthNotifier.step
        lastError = AuthNotifier.error
        lastNotice = AuthNotifier.notice
    }

    function start() {
        form.clearAll()
        reactedToDone = false
        AuthNotifier.startAt(AuthFlow.startStep)
        remember()
        flick.contentY = 0
        form.focusFirstField()
    }

    function submit() {
        if (AuthNotifier.busy || !form.validate())
            return
        switch (AuthNotifier.step) {
        case AuthStep.SignUpEmail: AuthNotifier.requestSignUpCode(form.emailText); break
        case AuthStep.ForgotPassword: AuthNotifier.requestPasswordReset(form.emailText); break
        case AuthStep.SignUpVerify: AuthNotifier.checkSignUpCode(form.codeText); break
        case AuthStep.ResetVerify: AuthNotifier.checkResetCode(form.codeText); break
        case AuthStep.SignUpPassword: AuthNotifier.completeSignUp(form.passwordText); break
        case AuthStep.ResetPassword: AuthNotifier.resetPassword(form.passwordText); break
        case AuthStep.SignIn: AuthNotifier.signIn(form.emailText, form.passwordText); break
        }
    }

    function react() {
        if (!AuthFlow.shown)
            return
        if (AuthNotifier.done && !reactedToDone) {
            reactedToDone = true
            Toasts.showSuccessToast(successText(lastStep))
            const opening = AuthFlow.opening
            // After the next frame, and only if this opening is still on screen.
            Qt.callLater(() => {
                if (AuthFlow.shown && AuthFlow.opening === opening)
                    AuthFlow.close(true)
            })
        }
        if (AuthNotifier.error.length > 0 && AuthNotifier.error !== lastError)
            Toasts.showErrorToast(AuthNotifier.error)
        if (AuthNotifier.notice.length > 0 && AuthNotifier.notice !== lastNotice)
            Toasts.showInfoToast(AuthNotifier.notice)
        if (AuthNotifier.step !== lastStep)
            form.clearSecrets()
        remember()
    }

    Connections {
        target: AuthNotifier
        function onStateChanged() { screen.react() }
    }
    Connections {
        target: AuthFlow
        function onShownChanged() {
            if (AuthFlow.shown)
                Qt.callLater(screen.start)
            else
                form.clearAll()
        }
    }

    Keys.onEscapePressed: AuthFlow.close(false)

    // Swallows clicks so nothing underneath reacts while the page is up.
    MouseArea {
        objectName: "auth-screen-blocker"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    VaskScaffold {
        anchors.fill: parent
        title: screen.title(AuthNotifier.step)
        router: AuthFlow
        contentWidth: VaskContentWidth.Working

        Flickable {
            id: flick
            clip: true
            contentWidth: width
            contentHeight: card.height + 40
            boundsBehavior: Flickable.StopAtBounds

            VaskCard {
                id: card
                x: 20
                y: 8
                width: flick.width - 40
                level: VaskSurfaceLevel.Raised

                Column {
                    width: card.width - 36
                    spacing: 14

                    // A clear asked for at sign-out has not finished: what stops it, who may
                    // sign in meanwhile, and a way to try it again.
                    Text {
                        objectName: "auth-unfinished-clear"
                        visible: text !== ""
                        width: parent.width
                        text: AuthNotifier.unfinishedClear
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.type.bodyMedium
                        color: Theme.onSurface
                    }
                    VaskButton {
                        objectName: "auth-retry-clear"
                        visible: AuthNotifier.unfinishedClear !== ""
                        label: "Try again"
                        accessibleName: "Try clearing the data on this device again"
                        emphasis: VaskButtonEmphasis.Secondary
                        pressHandler: AuthNotifier.busy ? null : () => VaskDialogs.showVaskConfirm(
                            screen, "Clear local data?",
                            "All Tovrin data on this device goes, work not yet synced included.",
                            "Clear data", true, confirmed => {
                                if (confirmed === true)
                                    AuthNotifier.retryClear()
                            })
                    }

                    // Before a sign-in takes it: whose data this is.
                    Text {
                        objectName: "auth-others-data"
                        visible: text !== ""
                        width: parent.width
                        text: AuthNotifier.othersDataNotice
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.type.bodyMedium
                        color: Theme.onSurface
                    }

                    // Data kept from a clear its owner asked for: a sign-in takes it only when the
                    // person here agrees; choosing not to clears it.
                    Item {
                        objectName: "auth-take-data-row"
                        visible: AuthNotifier.dataConsentNeeded
                        width: parent.width
                        height: visible ? Math.max(takeDataLabel.implicitHeight, takeData.height) : 0
                        Text {
                            id: takeDataLabel
                            anchors.left: parent.left
                            anchors.right: takeData.left
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Take this data into the account I sign in to"
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: Theme.type.bodyMedium
                            color: Theme.onSurface
                        }
                        VaskSwitch {
                            id: takeData
                            objectName: "auth-take-data"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            value: AuthNotifier.dataConsent
                            keyboardFocus: true
                            accessibleName: takeDataLabel.text
                            changeHandler: on => AuthNotifier.setDataConsent(on)
                        }
                    }
                    VaskTextButton {
                        objectName: "auth-clear-data"
                        visible: AuthNotifier.dataConsentNeeded
                        label: "Clear it instead"
                        accessibleName: "Clear the data on this device instead"
                        pressHandler: AuthNotifier.busy ? null : () => VaskDialogs.showVaskConfirm(
                            screen, "Clear local data?",
                            "The last person to sign out here asked for it to be cleared. All Tovrin data on this device goes, work not yet synced included.",
                            "Clear data", true, confirmed => {
                                if (confirmed === true)
                                    AuthNotifier.clearSetAsideData()
                            })
                    }

                    // A sign-in the keyring has not kept yet: what it waits for.
                    Text {
                        objectName: "auth-keyring-wait"
                        visible: text !== ""
                        width: parent.width
                        text: AuthNotifier.keyringWait
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.type.bodyMedium
                        color: Theme.onSurface
                    }

                    AuthStepForm {
                        id: form
                        width: parent.width
                        step: AuthNotifier.step
                        sentTo: AuthNotifier.email
                        blurb: AuthNotifier.blurb
                        progress: AuthNotifier.progress
                        busy: AuthNotifier.busy
                        showAlternatives: AuthFlow.showAlternatives
                        pinnedEmail: AuthNotifier.pinnedEmail
                        emailLocked: AuthNotifier.emailLocked
                        accountUnreadable: AuthNotifier.accountUnreadable
                        submitHandler: () => screen.submit()
                        goToHandler: target => AuthNotifier.goTo(target)
                    }
                }
            }
        }
    }
}

import QtQuick
import Tovrin.Core
import Tovrin.Account

// The body of the sign-in page for its current step: progress, the step's sentence, the fields
// of the step, the main button and, when the page was opened at the sign-in step, the buttons
// that switch flows.
VaskForm {
    id: root

    property int step: AuthStep.SignIn
    property string sentTo
    property string blurb
    property int progress: 0
    property bool busy: false
    property bool showAlternatives: true
    // A password change of the signed-in account: its address, not editable.
    property string pinnedEmail
    // Pinned, or the account behind the password change is still (or could not be) read.
    property bool emailLocked: pinnedEmail.length > 0
    // The account behind a password change could not be read: there is no address to show or
    // type, and the main button reads the account again.
    property bool accountUnreadable: false
    onPinnedEmailChanged: if (pinnedEmail.length > 0) emailField.text = pinnedEmail
    property var submitHandler: null
    property var goToHandler: null

    readonly property alias emailText: emailField.text
    readonly property alias passwordText: passwordField.text
    readonly property alias confirmationText: confirmField.text
    readonly property alias codeText: codeField.text

    readonly property bool asksEmail: step === AuthStep.SignUpEmail || step === AuthStep.SignIn
                                      || step === AuthStep.ForgotPassword
    readonly property bool asksCode: step === AuthStep.SignUpVerify || step === AuthStep.ResetVerify
    readonly property bool asksNewPassword: step === AuthStep.SignUpPassword || step === AuthStep.ResetPassword

    // The field the step asks for first, which takes the keyboard when the step comes: the
    // fields of the step before are hidden and must not keep it.
    function firstFieldOf(step) {
        switch (step) {
        case AuthStep.SignUpVerify:
        case AuthStep.ResetVerify:
            return codeField
        case AuthStep.SignUpPassword:
        case AuthStep.ResetPassword:
            return passwordField
        case AuthStep.SignIn:
            return emailLocked ? passwordField : emailField
        }
        return emailLocked ? null : emailField
    }
    // Also called by the page at each opening: a flow that starts at the step already shown
    // changes no step. Only a shown page takes the keyboard: a step set while the page is hidden
    // (a sign-out starts the next flow) leaves it where the user has it.
    function focusFirstField() {
        if (!root.visible)
            return
        const first = firstFieldOf(step)
        if (first && first.field)
            first.field.forceActiveFocus(Qt.OtherFocusReason)
    }
    onStepChanged: focusFirstField()

    // The step changed: secrets and the code go, the e-mail stays.
    function clearSecrets() {
        passwordField.text = ""
        confirmField.text = ""
        codeField.text = ""
        passwordField.errorText = ""
        confirmField.errorText = ""
        codeField.errorText = ""
        emailField.errorText = ""
    }
    function clearAll() {
        clearSecrets()
        emailField.text = ""
    }
    function submit() {
        if (typeof submitHandler === "function")
            submitHandler()
    }
    function go(target) {
        if (typeof goToHandler === "function")
            goToHandler(target)
    }

    spacing: 16

    AuthStepProgress {
        width: parent.width
        position: root.progress
    }

    Text {
        objectName: "auth-blurb"
        visible: root.blurb.length > 0
        width: parent.width
        text: root.blurb
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.type.bodyMedium
        color: Theme.onSurfaceVariant
    }

    VaskTextField {
        id: emailField
        objectName: "auth-email"
        visible: root.asksEmail && !root.accountUnreadable
        enabled: !root.emailLocked
        width: parent.width
        label: "Email"
        hint: "you@example.com"
        prefixIcon: "mail"
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        submitHandler: () => {
            if (root.step === AuthStep.SignIn)
                passwordField.field.forceActiveFocus()
            else
                root.submit()
        }
        validator: value => root.asksEmail && !root.accountUnreadable ? AuthRules.validateEmail(value) : ""
    }

    Text {
        objectName: "auth-sent-to"
        visible: root.asksCode
        width: parent.width
        text: "Sent to " + root.sentTo
        textFormat: Text.PlainText
        wrapMode: Text.WrapAnywhere
        font: Theme.type.bodyMedium
        color: Theme.onSurface
    }

    VaskTextField {
        id: codeField
        objectName: "auth-code"
        visible: root.asksCode
        width: parent.width
        label: "Code"
        hint: "The 6 digits we emailed"
        prefixIcon: "pin"
        maximumLength: 6
        inputMethodHints: Qt.ImhDigitsOnly
        inputValidator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
        submitHandler: () => root.submit()
        validator: value => root.asksCode ? AuthRules.validateCode(value) : ""
    }

    VaskTextField {
        id: passwordField
        objectName: "auth-password"
        visible: root.step === AuthStep.SignIn || root.asksNewPassword
        width: parent.width
        label: root.step === AuthStep.ResetPassword ? "New password" : "Password"
        prefixIcon: "lock"
        obscure: true
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        submitHandler: () => {
            if (root.step === AuthStep.SignIn)
                root.submit()
            else
                confirmField.field.forceActiveFocus()
        }
        validator: value => root.step === AuthStep.SignIn ? AuthRules.validateExistingPassword(value)
                          : root.asksNewPassword ? AuthRules.validatePassword(value) : ""
    }

    VaskTextField {
        id: confirmField
        objectName: "auth-confirm-password"
        visible: root.asksNewPassword
        width: parent.width
        label: "Confirm password"
        prefixIcon: "lock"
        obscure: true
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        submitHandler: () => root.submit()
        validator: value => root.asksNewPassword ? AuthRules.validateNewPassword(passwordField.text, value) : ""
    }

    VaskButtonStack {
        width: parent.width

        VaskButton {
            objectName: "auth-submit"
            label: {
                switch (root.step) {
                case AuthStep.SignUpEmail: return "Send me a code"
                case AuthStep.SignUpVerify: return "Confirm code"
                case AuthStep.SignUpPassword: return "Create account"
                case AuthStep.SignIn: return "Sign in"
                case AuthStep.ForgotPassword: return root.accountUnreadable ? "Try again" : "Send me a code"
                case AuthStep.ResetVerify: return "Confirm code"
                case AuthStep.ResetPassword: return "Set new password"
                }
                return ""
            }
            emphasis: VaskButtonEmphasis.Primary
            loading: root.busy
            pressHandler: root.busy ? null : () => root.submit()
        }
        VaskButton {
            objectName: "auth-create-account"
            visible: root.showAlternatives && root.step === AuthStep.SignIn
            label: "Create an account"
            emphasis: VaskButtonEmphasis.Secondary
            pressHandler: () => root.go(AuthStep.SignUpEmail)
        }
        VaskButton {
            objectName: "auth-forgot-password"
            visible: root.showAlternatives && root.step === AuthStep.SignIn
            label: "Forgot password"
            emphasis: VaskButtonEmphasis.Secondary
            pressHandler: () => root.go(AuthStep.ForgotPassword)
        }
        VaskButton {
            objectName: "auth-back-to-sign-in"
            visible: root.showAlternatives
                     && (root.step === AuthStep.SignUpEmail || root.step === AuthStep.ForgotPassword)
            label: "Back to sign in"
            emphasis: VaskButtonEmphasis.Secondary
            pressHandler: () => root.go(AuthStep.SignIn)
        }
        VaskButton {
            objectName: "auth-different-email"
            visible: root.showAlternatives && root.step === AuthStep.SignUpVerify
            label: "Use a different email"
            emphasis: VaskButtonEmphasis.Secondary
            pressHandler: () => root.go(AuthStep.SignUpEmail)
        }
        VaskButton {
            objectName: "auth-send-another-code"
            visible: root.showAlternatives && root.step === AuthStep.ResetVerify
            label: "Send another code"
            emphasis: VaskButtonEmphasis.Secondary
            pressHandler: () => root.go(AuthStep.ForgotPassword)
        }
    }
}

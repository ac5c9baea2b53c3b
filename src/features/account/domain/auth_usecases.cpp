/*
 * Checks what is typed on the sign-in page and gives each step its sentence and its place in the
 * flow. The checks stop at the first rule broken, with an empty field reported before a malformed
 * one, and treat a missing text as an empty one. Passing a check changes nothing in the input: the
 * email and the code are trimmed only for the test, so the caller still holds them as typed.
 */
#include "features/account/domain/auth_usecases.h"

#include <QRegularExpression>

namespace tovrin {

std::optional<QString> AuthUsecases::validateEmail(const std::optional<QString> &text) {
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Enter your email");
    if (!pattern.match(trimmed).hasMatch())
        return QStringLiteral("That does not look like an email address");
    return std::nullopt;
}

std::optional<QString> AuthUsecases::validateCode(const std::optional<QString> &text) {
    // ASCII digits only: "+12345" or "١٢٣٤٥٦" would pass a number parse but are not a code.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{6}$"));
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Enter the code from your email");
    if (!pattern.match(trimmed).hasMatch())
        return QStringLiteral("The code is 6 digits");
    return std::nullopt;
}

std::optional<QString> AuthUsecases::validatePassword(const std::optional<QString> &text) {
    const QString value = text.value_or(QString());
    if (value.isEmpty())
        return QStringLiteral("Enter a password");
    // QString::size() counts UTF-16 units, so a character outside the basic plane counts as two.
    if (value.size() < 8)
        return QStringLiteral("Use at least 8 characters");
    return std::nullopt;
}

// Only emptiness is refused: the 8-character rule is for choosing a password, and a shorter one
// passes here.
std::optional<QString> AuthUsecases::validateExistingPassword(const std::optional<QString> &text) {
    if (text.value_or(QString()).isEmpty())
        return QStringLiteral("Enter your password");
    return std::nullopt;
}

std::optional<QString> AuthUsecases::validateNewPassword(const std::optional<QString> &password,
                                                         const std::optional<QString> &confirmation) {
    if (auto message = validatePassword(password))
        return message;
    // "abc" repeated as "abd" has already got the length sentence above. The password is not empty
    // here, so a missing confirmation counts as a mismatch.
    if (confirmation.value_or(QString()) != password.value_or(QString()))
        return QStringLiteral("Those passwords do not match");
    return std::nullopt;
}

std::optional<QString> AuthUsecases::blurbFor(AuthStep step) {
    switch (step) {
    case AuthStep::SignUpEmail:
        return QStringLiteral("Your projects and tasks stay on this device until you do. An account syncs them and "
                              "gets them back if you lose it.");
    case AuthStep::SignUpVerify:
    case AuthStep::ResetVerify:
        return QStringLiteral("We sent a 6-digit code. It expires in 10 minutes.");
    case AuthStep::SignUpPassword:
        return QStringLiteral("Code confirmed. At least 8 characters.");
    case AuthStep::ResetPassword:
        return QStringLiteral("Code confirmed. Choose a new password of at least 8 characters.");
    case AuthStep::ForgotPassword:
        return QStringLiteral("We will email a code you can use to set a new password.");
    case AuthStep::SignIn:
        break;
    }
    return std::nullopt;
}

// Sign-up and reset both run through three steps: ForgotPassword, ResetVerify and ResetPassword
// give 1, 2 and 3.
int AuthUsecases::progressOf(AuthStep step) {
    switch (step) {
    case AuthStep::SignUpEmail:
    case AuthStep::ForgotPassword:
        return 1;
    case AuthStep::SignUpVerify:
    case AuthStep::ResetVerify:
        return 2;
    case AuthStep::SignUpPassword:
    case AuthStep::ResetPassword:
        return 3;
    case AuthStep::SignIn:
        break;
    }
    return 0;
}

} // namespace tovrin

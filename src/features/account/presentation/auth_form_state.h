#pragma once

#include "features/account/domain/auth_usecases.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

// The steps as QML names them (AuthStep.SignIn, …); the values are AuthStep's.
namespace AuthStepQml {
Q_NAMESPACE
QML_NAMED_ELEMENT(AuthStep)
enum Value {
    SignUpEmail = int(tovrin::AuthStep::SignUpEmail),
    SignUpVerify = int(tovrin::AuthStep::SignUpVerify),
    SignUpPassword = int(tovrin::AuthStep::SignUpPassword),
    SignIn = int(tovrin::AuthStep::SignIn),
    ForgotPassword = int(tovrin::AuthStep::ForgotPassword),
    ResetVerify = int(tovrin::AuthStep::ResetVerify),
    ResetPassword = int(tovrin::AuthStep::ResetPassword),
};
Q_ENUM_NS(Value)
} // namespace AuthStepQml

// A step from QML; anything out of range reads as the sign-in step.
inline AuthStep authStepFromInt(int value) {
    return value >= int(AuthStep::SignUpEmail) && value <= int(AuthStep::ResetPassword) ? AuthStep(value)
                                                                                         : AuthStep::SignIn;
}

// Where the sign-in page stands: an immutable value, replaced whole.
struct AuthFormState {
    AuthStep step = AuthStep::SignIn;
    // Trimmed and lower-cased, set when a code was requested.
    QString email;
    // The code the server accepted, trimmed.
    QString code;
    bool busy = false;
    std::optional<QString> error;
    std::optional<QString> notice;
    bool done = false;
    // A password change of the signed-in account: the address is that account's, and only a
    // session of that account is adopted.
    QString pinnedEmail{};
    QString pinnedUserId{};
    // The password change's session is being read, or could not be read: the address stays
    // closed and no code is asked for.
    bool pinning = false;
    bool pinRefused = false;
    // Signed out over data an account owns (a profile copy put back, a sign-out that could not
    // finish): a sign-in here hands that data to the account signed in to.
    bool othersData = false;
    // That data was kept from a clear its owner asked for and that was set aside: a sign-in takes
    // it only once the person here agreed (`dataConsent`).
    bool setAsideData = false;
    bool dataConsent = false;
    // A clear its owner asked for at sign-out has not finished: only they may sign in.
    bool clearPending = false;
    // Whose the data is, when known.
    QString dataOwnerEmail{};
    // A new session waits for the keyring to keep it (it may be asking for its password).
    bool waitingForKeyring = false;

    // A copy without its error and notice.
    AuthFormState cleared() const {
        AuthFormState next = *this;
        next.error.reset();
        next.notice.reset();
        return next;
    }

    bool operator==(const AuthFormState &) const = default;
};

} // namespace tovrin

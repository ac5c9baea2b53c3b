/*
 * Connects the QML input fields to AuthUsecases, where the rules themselves are kept. QML has no
 * use for a std::optional, so each method turns a missing sentence into an empty string, and
 * nothing is stored between calls.
 */
#pragma once

#include "features/account/domain/auth_usecases.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// The sign-in page's field rules for QML: the sentence to show, or "" when the text passes.
class AuthRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE QString validateEmail(const QString &text) const {
        return AuthUsecases::validateEmail(text).value_or(QString());
    }
    Q_INVOKABLE QString validateCode(const QString &text) const {
        return AuthUsecases::validateCode(text).value_or(QString());
    }
    Q_INVOKABLE QString validatePassword(const QString &text) const {
        return AuthUsecases::validatePassword(text).value_or(QString());
    }
    Q_INVOKABLE QString validateExistingPassword(const QString &text) const {
        return AuthUsecases::validateExistingPassword(text).value_or(QString());
    }
    // Both texts are arguments, so a QML binding on this call is evaluated again when either field
    // changes.
    Q_INVOKABLE QString validateNewPassword(const QString &password, const QString &confirmation) const {
        return AuthUsecases::validateNewPassword(password, confirmation).value_or(QString());
    }
};

} // namespace tovrin

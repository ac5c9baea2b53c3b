#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tovrin {

// A stored or received session that cannot be used. Never carries the tokens.
class AuthSessionFormatError : public std::runtime_error {
public:
    explicit AuthSessionFormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The signed-in account on this device: an immutable value.
class AuthSession {
public:
    QString userId;
    QString email;
    std::optional<QString> displayName;
    QString accessToken;
    QString refreshToken;
    // Local time.
    QDateTime expiresAt;

    static constexpr int kDefaultLifetimeSeconds = 3600;
    static constexpr int kRefreshMarginSeconds = 120;

    // From a sign-in, sign-up, password reset or refresh reply; expires `expiresIn` seconds
    // (default 3600) after `now`. Throws AuthSessionFormatError when a required text is missing
    // or a field has the wrong type.
    static AuthSession fromResponse(const QJsonObject &reply, const QDateTime &now);
    // From the stored form; an unreadable expiry reads as `now`, so the session refreshes first.
    static AuthSession fromStored(const QJsonObject &stored, const QDateTime &now);
    // The stored form. The expiry carries its UTC offset, so a change of time zone keeps it.
    QJsonObject toJson() const;
    // The stored form as JSON text, its members in the order userId, email, displayName,
    // accessToken, refreshToken, expiresAt.
    QByteArray toStoredText() const;

    // Less than 120 seconds left, or expired.
    bool isExpiring(const QDateTime &now) const;
    // The same session with a new e-mail and display name (nothing clears the name).
    AuthSession copyWith(const QString &newEmail, const std::optional<QString> &newDisplayName) const;

    bool operator==(const AuthSession &) const = default;
};

} // namespace tovrin

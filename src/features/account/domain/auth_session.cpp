/*
 * Turns a server reply or the stored JSON into a session value, and the value back into its stored
 * form. Both readers take the texts through the same checks, so a session from the store meets the
 * same rules as a fresh one. They part at the expiry: a reply gives a lifetime counted from `now`,
 * the store a point in time. Error messages name the field at fault and leave its value out, as it
 * may be a token.
 */
#include "features/account/domain/auth_session.h"

#include "core/network/api_client.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace tovrin {
namespace {

// Ten years: a larger lifetime is a server error, and would overflow the arithmetic.
constexpr double kLongestLifetimeSeconds = 10.0 * 365 * 24 * 3600;

QString requiredText(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    if (!value.isString() || value.toString().isEmpty())
        throw AuthSessionFormatError(QStringLiteral("The session has no \"%1\".").arg(key));
    return value.toString();
}

// A token must also pass isUsableBearerToken(), so one it refuses stops here, before a session
// holds it.
QString requiredToken(const QJsonObject &object, const QString &key) {
    QString token = requiredText(object, key);
    if (!isUsableBearerToken(token))
        throw AuthSessionFormatError(QStringLiteral("The session's \"%1\" has characters a token cannot have.").arg(key));
    return token;
}

// Missing and null both mean no value, while an empty string is kept as a value of its own.
std::optional<QString> optionalText(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw AuthSessionFormatError(QStringLiteral("The session's \"%1\" is not text.").arg(key));
    return value.toString();
}

AuthSession withTexts(const QJsonObject &object) {
    AuthSession session;
    session.userId = requiredText(object, QStringLiteral("userId"));
    session.email = requiredText(object, QStringLiteral("email"));
    session.displayName = optionalText(object, QStringLiteral("displayName"));
    session.accessToken = requiredToken(object, QStringLiteral("accessToken"));
    session.refreshToken = requiredToken(object, QStringLiteral("refreshToken"));
    return session;
}

} // namespace

AuthSession AuthSession::fromResponse(const QJsonObject &reply, const QDateTime &now) {
    AuthSession session = withTexts(reply);
    double lifetime = kDefaultLifetimeSeconds;
    const QJsonValue expiresIn = reply.value(QStringLiteral("expiresIn"));
    if (!expiresIn.isUndefined() && !expiresIn.isNull()) {
        if (!expiresIn.isDouble())
            throw AuthSessionFormatError(QStringLiteral("The session's \"expiresIn\" is not a number."));
        // Clamped while still a double, since casting one out of range to qint64 is undefined: -5
        // becomes 0 and 1e12 becomes 315360000.
        lifetime = std::clamp(expiresIn.toDouble(), 0.0, kLongestLifetimeSeconds);
    }
    session.expiresAt = now.toLocalTime().addSecs(qint64(lifetime));
    return session;
}

AuthSession AuthSession::fromStored(const QJsonObject &stored, const QDateTime &now) {
    AuthSession session = withTexts(stored);
    // Earlier versions wrote local time without a zone; both forms read back.
    const QDateTime expiry =
        QDateTime::fromString(stored.value(QStringLiteral("expiresAt")).toString(), Qt::ISODateWithMs);
    session.expiresAt = expiry.isValid() ? expiry.toLocalTime() : now.toLocalTime();
    return session;
}

QJsonObject AuthSession::toJson() const {
    QJsonObject object{{QStringLiteral("userId"), userId}, {QStringLiteral("email"), email}};
    if (displayName)
        object.insert(QStringLiteral("displayName"), *displayName);
    object.insert(QStringLiteral("accessToken"), accessToken);
    object.insert(QStringLiteral("refreshToken"), refreshToken);
    // Qt writes a plain local time without its offset; at a fixed offset the text ends in one,
    // such as +02:00.
    const QDateTime withOffset = expiresAt.toOffsetFromUtc(expiresAt.offsetFromUtc());
    object.insert(QStringLiteral("expiresAt"), withOffset.toString(Qt::ISODateWithMs));
    return object;
}

// QJsonObject sorts its keys and would put accessToken first, so the text is put together member
// by member. Each value is written as a list and loses the brackets: ["Ann"] becomes "Ann".
QByteArray AuthSession::toStoredText() const {
    const QJsonObject object = toJson();
    QByteArray text = "{";
    for (const char *key : {"userId", "email", "displayName", "accessToken", "refreshToken", "expiresAt"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        // Of the six only displayName can be missing, as toJson() leaves it out when there is
        // none.
        if (value.isUndefined())
            continue;
        if (text.size() > 1)
            text += ',';
        // One-element lists give each value its JSON escaping.
        text += '"' + QByteArray(key) + "\":" + QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
    }
    return text + '}';
}

// With now at 12:00:00, an expiry of 12:02:00 is not expiring yet (exactly 120 seconds left),
// while one of 12:01:59 is.
bool AuthSession::isExpiring(const QDateTime &now) const {
    return expiresAt.addSecs(-kRefreshMarginSeconds) < now;
}

AuthSession AuthSession::copyWith(const QString &newEmail, const std::optional<QString> &newDisplayName) const {
    AuthSession copy = *this;
    copy.email = newEmail;
    copy.displayName = newDisplayName;
    return copy;
}

} // namespace tovrin

/*
 * Turns profile JSON into an AccountProfile and its list of addresses. Two helpers read the text
 * members, one accepting absence and one not, and both throw ApiFormatError on a wrong type.
 * Entries of the e-mail list are parsed one by one without a catch, so a wrong-typed label in one
 * entry fails the whole profile.
 */
#include "features/account/domain/account_profile.h"

#include "core/network/api_failure.h"

#include <QJsonArray>

namespace tovrin {
namespace {

// A missing member and an explicit null both read as absent, while an empty string counts as a
// value: a label of "" stays empty and does not become "Email".
std::optional<QString> textOrAbsent(const QJsonObject &json, const QString &key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw ApiFormatError(QStringLiteral("The profile's \"%1\" is not text.").arg(key));
    return value.toString();
}

QString requiredText(const QJsonObject &json, const QString &key) {
    const QJsonValue value = json.value(key);
    if (!value.isString())
        throw ApiFormatError(QStringLiteral("The profile has no \"%1\".").arg(key));
    return value.toString();
}

} // namespace

AccountEmailAddress AccountEmailAddress::fromJson(const QJsonObject &json) {
    AccountEmailAddress address;
    address.email = textOrAbsent(json, QStringLiteral("email")).value_or(QString());
    address.label = textOrAbsent(json, QStringLiteral("label")).value_or(QStringLiteral("Email"));
    const QJsonValue primary = json.value(QStringLiteral("isPrimary"));
    if (!primary.isUndefined() && !primary.isNull()) {
        if (!primary.isBool())
            throw ApiFormatError(QStringLiteral("The address's \"isPrimary\" is not yes or no."));
        address.isPrimary = primary.toBool();
    }
    // Read leniently: anything but an array leaves the list empty, and elements that are not
    // strings are dropped.
    const QJsonValue ids = json.value(QStringLiteral("projectIds"));
    if (ids.isArray()) {
        for (const QJsonValue &id : ids.toArray()) {
            if (id.isString())
                address.projectIds.append(id.toString());
        }
    }
    return address;
}

AccountProfile AccountProfile::fromJson(const QJsonObject &json) {
    // Called only for its check: a reply without a text userId throws here, and the value is not
    // kept in the profile.
    requiredText(json, QStringLiteral("userId"));
    AccountProfile profile;
    profile.email = requiredText(json, QStringLiteral("email"));
    profile.displayName = textOrAbsent(json, QStringLiteral("displayName"));
    const QJsonValue emails = json.value(QStringLiteral("emails"));
    if (emails.isArray()) {
        for (const QJsonValue &entry : emails.toArray()) {
            if (entry.isObject())
                profile.emails.append(AccountEmailAddress::fromJson(entry.toObject()));
        }
    }
    return profile;
}

} // namespace tovrin

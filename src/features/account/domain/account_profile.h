#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovrin {

// One address of the account, with the projects whose notifications go to it.
struct AccountEmailAddress {
    QString email;
    QString label = QStringLiteral("Email");
    bool isPrimary = false;
    QStringList projectIds;

    // Missing members take their defaults; a member of the wrong type throws ApiFormatError.
    static AccountEmailAddress fromJson(const QJsonObject &json);
    bool isForProject(const QString &projectId) const { return projectIds.contains(projectId); }
    bool operator==(const AccountEmailAddress &) const = default;
};

// The signed-in account as the server describes it.
struct AccountProfile {
    QString email;
    std::optional<QString> displayName;
    QList<AccountEmailAddress> emails;

    // Needs "userId" and "email" as text; list elements that are not objects are skipped.
    // Throws ApiFormatError.
    static AccountProfile fromJson(const QJsonObject &json);
    bool operator==(const AccountProfile &) const = default;
};

} // namespace tovrin

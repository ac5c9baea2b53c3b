#pragma once

#include "features/scopes/domain/project_version.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovrin {

// Pure rules of a project's versions: the duplicate test, the newest-first order and the
// duplicate message.
class VersionUsecases {
public:
    // Whether another version (not `excludingId`) has the same name, trimmed and ignoring case,
    // and the same build number. Two absent build numbers are equal; an absent and a present
    // one are not.
    static bool isDuplicate(const QList<ProjectVersion> &versions, std::optional<qint64> buildNumber,
                            const QString &name, const std::optional<QString> &excludingId = std::nullopt);
    // By creation time, newest first; versions made in the same second by sort order, highest first.
    static QList<ProjectVersion> newestFirst(QList<ProjectVersion> versions);
    // "Version 1.4.0+12 already exists".
    static QString duplicateMessage(const QString &name, std::optional<qint64> buildNumber);

    VersionUsecases() = delete;
};

} // namespace tovrin

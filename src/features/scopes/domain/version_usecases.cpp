/*
 * Compares, orders and words a project's versions without touching stored state. The name is
 * trimmed both when versions are compared and when the message is built, so stray spaces neither
 * hide a duplicate nor show up in its text.
 */
#include "features/scopes/domain/version_usecases.h"

#include <algorithm>

namespace tovrin {

namespace {

QString comparableName(const QString &name) { return name.trimmed().toLower(); }

} // namespace

bool VersionUsecases::isDuplicate(const QList<ProjectVersion> &versions, std::optional<qint64> buildNumber,
                                  const QString &name, const std::optional<QString> &excludingId) {
    const QString wanted = comparableName(name);
    return std::any_of(versions.cbegin(), versions.cend(), [&](const ProjectVersion &version) {
        // Skipped so that a version being edited does not clash with itself.
        if (excludingId && version.id() == *excludingId)
            return false;
        return version.buildNumber() == buildNumber && comparableName(version.name()) == wanted;
    });
}

QList<ProjectVersion> VersionUsecases::newestFirst(QList<ProjectVersion> versions) {
    std::stable_sort(versions.begin(), versions.end(), [](const ProjectVersion &a, const ProjectVersion &b) {
        if (a.createdAt() != b.createdAt())
            return a.createdAt() > b.createdAt();
        // Versions equal in both fields keep their incoming order, because the sort is stable.
        return a.sortOrder() > b.sortOrder();
    });
    return versions;
}

QString VersionUsecases::duplicateMessage(const QString &name, std::optional<qint64> buildNumber) {
    QString message = QStringLiteral("Version ") + name.trimmed();
    // Tests presence, not value: build number 0 still prints as "+0".
    if (buildNumber)
        message += u'+' + QString::number(*buildNumber);
    return message + QStringLiteral(" already exists");
}

} // namespace tovrin

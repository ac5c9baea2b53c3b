#pragma once

#include "features/teams/domain/project_role.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tovrin {

class LocalDatabase;

// The device's copy of the roles map under one preferences key, as project id to role name.
// Never fails towards its caller.
class MembershipCache {
public:
    static inline const QString kKey = QStringLiteral("team.memberships");

    explicit MembershipCache(std::shared_ptr<LocalDatabase> database) : m_database(std::move(database)) {}

    // Nothing when no map is stored or it cannot be read; entries that are not text to text are
    // skipped, and a role name of no role reads as viewer.
    std::optional<ProjectRoles> read() const;
    QCoro::Task<void> write(ProjectRoles roles);
    QCoro::Task<void> clear();

private:
    std::shared_ptr<LocalDatabase> m_database;
};

} // namespace tovrin

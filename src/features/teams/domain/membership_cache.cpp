/*
 * Stores the roles map as one JSON object under a single preferences key and reads it back, with
 * ProjectRoleText turning roles into names and names into roles. The map is put whole, so a
 * project missing from it is gone from the copy too. No exception leaves these methods: a failed
 * read counts as no copy, and a failed write or removal is logged.
 */
#include "features/teams/domain/membership_cache.h"

#include "core/database/local_database.h"
#include "core/utils/app_logger.h"

#include <QJsonObject>

namespace tovrin {

std::optional<ProjectRoles> MembershipCache::read() const {
    try {
        const std::optional<QJsonValue> stored = m_database->prefsBox()->get(kKey);
        // A stored empty object passes this check and gives an empty map, which is a different
        // answer from nothing.
        if (!stored || !stored->isObject())
            return std::nullopt;
        const QJsonObject map = stored->toObject();
        ProjectRoles roles;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            if (it.value().isString())
                roles.insert(it.key(), ProjectRoleText::fromName(it.value().toString()));
        return roles;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<void> MembershipCache::write(ProjectRoles roles) {
    try {
        QJsonObject map;
        for (auto it = roles.constBegin(); it != roles.constEnd(); ++it)
            map.insert(it.key(), ProjectRoleText::name(it.value()));
        auto box = m_database->prefsBox();
        auto putting = box->put(kKey, map);
        co_await putting;
    } catch (...) {
        AppLogger::warn(QStringLiteral("The roles copy was not stored: ") + AppLogger::describe(std::current_exception()));
    }
}

QCoro::Task<void> MembershipCache::clear() {
    try {
        auto box = m_database->prefsBox();
        auto removing = box->remove(kKey);
        co_await removing;
    } catch (...) {
        AppLogger::warn(QStringLiteral("The roles copy was not deleted: ") + AppLogger::describe(std::current_exception()));
    }
}

} // namespace tovrin

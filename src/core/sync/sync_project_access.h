#pragma once

#include "core/providers/provider_container.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

namespace tovrin {

// What the signed-in account may do on a project, as far as the sync's entries need to say it.
enum class SyncProjectAccess {
    // The roles are not known (yet).
    Unknown,
    // No role: the project is another account's, or the access to it ended.
    None,
    View,
    Change,
};

// The account's access to each project, for the sentences of refused changes. The teams feature
// keeps it from the roles it loads; until then every project reads as unknown.
class SyncProjectRoles : public QObject {
    Q_OBJECT
public:
    explicit SyncProjectRoles(QObject *parent = nullptr) : QObject(parent) {}

    // The projects the account has a role on; nothing when the roles are not known. A project
    // not named has none.
    void setAccess(std::optional<QHash<QString, SyncProjectAccess>> access);
    SyncProjectAccess of(const QString &projectId) const;

signals:
    void changed();

private:
    std::optional<QHash<QString, SyncProjectAccess>> m_access;
};

extern const Provider<SyncProjectRoles> syncProjectRolesProvider;

} // namespace tovrin

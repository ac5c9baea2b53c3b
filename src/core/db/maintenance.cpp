#include "core/db/maintenance.h"

#include "core/db/connection.h"

#include <utility>

namespace tovrin::db {

void forgetProject(Connection &db, const QString &projectId) {
    // The keys filed under the project are read before the delete, whose triggers turn them
    // into tombstones that must not be pushed either.
    QList<std::pair<QString, QString>> keys;
    {
        const auto statement = db.cached(QStringLiteral("SELECT kind, client_id FROM sync_registry WHERE project_id = ?"));
        statement->bind(1, projectId);
        while (statement->step())
            keys.append({textFromSql(statement->value(0)).value_or(QString()),
                         textFromSql(statement->value(1)).value_or(QString())});
        statement->reset();
    }
    db.execute(QStringLiteral("DELETE FROM projects WHERE id = ?"), {projectId});
    // One prepared statement for every key: preparing it per key was most of the cost of
    // forgetting a large project.
    const auto forgetKey = db.cached(QStringLiteral("DELETE FROM sync_registry WHERE kind = ? AND client_id = ?"));
    for (const auto &[kind, clientId] : std::as_const(keys)) {
        forgetKey->reset();
        forgetKey->bindAll({kind, clientId});
        forgetKey->run();
    }
    db.execute(QStringLiteral("DELETE FROM sync_registry WHERE project_id = ?"), {projectId});
}

void clearUserData(Connection &db) {
    db.execute(QStringLiteral("DELETE FROM repo_connections"));
    db.execute(QStringLiteral("DELETE FROM project_tag_catalog"));
    db.execute(QStringLiteral("DELETE FROM projects"));
    db.execute(QStringLiteral("DELETE FROM sync_registry"));
    db.execute(QStringLiteral("DELETE FROM sync_held"));
    db.execute(QStringLiteral("UPDATE sync_state SET owner_id = NULL, cursor_updated_at = NULL, cursor_id = NULL, "
                              "last_synced_at = NULL, claimed_at = NULL WHERE id = 1"));
}

const QSet<QString> &forgetProjectTables() {
    static const QSet<QString> tables = {
        QStringLiteral("projects"),       QStringLiteral("project_tags"),    QStringLiteral("tasks"),
        QStringLiteral("checklist_items"), QStringLiteral("labels"),          QStringLiteral("task_labels"),
        QStringLiteral("time_blocks"),     QStringLiteral("work_sessions"),   QStringLiteral("repo_connections"),
        QStringLiteral("commit_links"),    QStringLiteral("project_scopes"),  QStringLiteral("scope_phases"),
        QStringLiteral("versions"),        QStringLiteral("release_notes"),   QStringLiteral("task_attachments"),
        QStringLiteral("sync_registry"),
    };
    return tables;
}

const QSet<QString> &clearUserDataTables() {
    static const QSet<QString> tables =
        forgetProjectTables() + QSet<QString>{QStringLiteral("project_tag_catalog"), QStringLiteral("sync_state"),
                                               QStringLiteral("sync_held")};
    return tables;
}

} // namespace tovrin::db

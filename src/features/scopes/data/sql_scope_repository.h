/*
 * Declares the database-backed store for the four kinds of roadmap data: scopes, phases, versions
 * and release notes. Watch methods hand back a stream for a project or version, while fetch and
 * find methods give a single answer through a task. Writes either take a whole record or a set of
 * changes for one id. The methods that return a task take their arguments by value, so a coroutine
 * owns its copies while it is suspended; a reference to a caller's temporary could dangle by then.
 */
#pragma once

#include "core/db/app_database.h"
#include "features/scopes/domain/scope_repository.h"

#include <memory>

namespace tovrin {

// The roadmap on the local database. No cache: every call runs its query, every stream
// emission builds new records. Saves are upserts on the id, never a delete and insert, so a
// re-saved version keeps its entries and a re-saved phase keeps its tasks.
class SqlScopeRepository final : public ScopeRepository {
public:
    explicit SqlScopeRepository(std::shared_ptr<db::AppDatabase> db);

    RoadmapStream<ProjectScope> watchScopes(const QString &projectId) override;
    QCoro::Task<QList<ProjectScope>> fetchScopes(QString projectId) override;
    // The optional tells a missing scope from a default-built ProjectScope, which is a valid
    // object with an empty id.
    QCoro::Task<std::optional<ProjectScope>> findScope(QString scopeId) override;
    QCoro::Task<void> saveScope(ProjectScope scope) override;
    // ProjectScope::Changes has no member for the description or the status, so a patch cannot
    // carry a new value for either.
    QCoro::Task<bool> patchScope(QString scopeId, ProjectScope::Changes changes) override;
    QCoro::Task<void> deleteScope(QString scopeId) override;
    QCoro::Task<void> reorderScopes(QStringList scopeIds) override;

    RoadmapStream<ScopePhase> watchPhases(const QString &projectId) override;
    QCoro::Task<QList<ScopePhase>> fetchPhases(QString projectId) override;
    QCoro::Task<std::optional<ScopePhase>> findPhase(QString phaseId) override;
    QCoro::Task<void> savePhase(ScopePhase phase) override;
    QCoro::Task<bool> patchPhase(QString phaseId, ScopePhase::Changes changes) override;
    QCoro::Task<void> deletePhase(QString phaseId) override;
    QCoro::Task<void> reorderPhases(QStringList phaseIds) override;
    QCoro::Task<qint64> taskCountFor(QString phaseId) override;
    QCoro::Task<bool> isPhasePublished(QString phaseId) override;

    RoadmapStream<ProjectVersion> watchVersions(const QString &projectId) override;
    QCoro::Task<QList<ProjectVersion>> fetchVersions(QString projectId) override;
    QCoro::Task<std::optional<ProjectVersion>> findVersion(QString versionId) override;
    QCoro::Task<void> saveVersion(ProjectVersion version) override;
    QCoro::Task<bool> insertVersionUnlessDuplicate(ProjectVersion version) override;
    // Status, release time, release address and sort order have no member in
    // ProjectVersion::Changes, so changing one of them needs a path other than a patch.
    QCoro::Task<bool> patchVersion(QString versionId, ProjectVersion::Changes changes) override;
    QCoro::Task<VersionEditResult> patchVersionUnlessDuplicate(QString versionId,
                                                               ProjectVersion::Changes changes) override;
    QCoro::Task<void> deleteVersion(QString versionId) override;

    QCoro::Task<QList<ReleaseNote>> fetchNotes(QString versionId) override;
    RoadmapStream<ReleaseNote> watchNotes(const QString &versionId) override;
    QCoro::Task<void> saveNotes(QList<ReleaseNote> notes) override;
    QCoro::Task<bool> updateNoteSummary(QString noteId, QString summary, QDateTime updatedAt) override;
    QCoro::Task<void> deleteNote(QString noteId) override;

private:
    // Shared ownership keeps the database object alive for at least as long as this repository
    // holds it.
    std::shared_ptr<db::AppDatabase> m_db;
};

} // namespace tovrin

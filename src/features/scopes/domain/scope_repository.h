#pragma once

#include "core/db/query_stream.h"
#include "features/scopes/domain/project_scope.h"
#include "features/scopes/domain/project_version.h"
#include "features/scopes/domain/release_note.h"
#include "features/scopes/domain/roadmap_values.h"
#include "features/scopes/domain/scope_phase.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tovrin {

enum class VersionEditResult { saved, duplicate, missing };

template <class T> using RoadmapStream = std::shared_ptr<db::QueryStream<QList<T>>>;

// The store of a project's roadmap: scopes, phases, versions and release note entries. Failures
// of the store reach the caller unchanged.
class ScopeRepository {
public:
    virtual ~ScopeRepository() = default;

    // The project's scopes by sort order, now and after every change of them.
    virtual RoadmapStream<ProjectScope> watchScopes(const QString &projectId) = 0;
    virtual QCoro::Task<QList<ProjectScope>> fetchScopes(QString projectId) = 0;
    virtual QCoro::Task<std::optional<ProjectScope>> findScope(QString scopeId) = 0;
    // Inserts, or rewrites every column of the row with the same id; the row's phases stay.
    virtual QCoro::Task<void> saveScope(ProjectScope scope) = 0;
    // Writes only the fields present in `changes`; false when no such scope exists.
    virtual QCoro::Task<bool> patchScope(QString scopeId, ProjectScope::Changes changes) = 0;
    // Its phases go with it; their tasks and entries lose their phase.
    virtual QCoro::Task<void> deleteScope(QString scopeId) = 0;
    // Each id's position becomes its sort order; nothing else is written. Unknown ids are skipped.
    virtual QCoro::Task<void> reorderScopes(QStringList scopeIds) = 0;

    // The phases of all the project's scopes, in no particular order (callers sort them).
    virtual RoadmapStream<ScopePhase> watchPhases(const QString &projectId) = 0;
    virtual QCoro::Task<QList<ScopePhase>> fetchPhases(QString projectId) = 0;
    virtual QCoro::Task<std::optional<ScopePhase>> findPhase(QString phaseId) = 0;
    // Inserts, or rewrites every column of the row with the same id; its tasks keep their phase.
    // A phase whose scope does not exist is not written: a logged warning and MissingScopeError.
    virtual QCoro::Task<void> savePhase(ScopePhase phase) = 0;
    virtual QCoro::Task<bool> patchPhase(QString phaseId, ScopePhase::Changes changes) = 0;
    // Its tasks and entries lose their phase; the tasks stay.
    virtual QCoro::Task<void> deletePhase(QString phaseId) = 0;
    virtual QCoro::Task<void> reorderPhases(QStringList phaseIds) = 0;
    // Every task placed in the phase, done or not, at any depth.
    virtual QCoro::Task<qint64> taskCountFor(QString phaseId) = 0;
    // Whether the phase's own version (not its scope's default) has a release address.
    virtual QCoro::Task<bool> isPhasePublished(QString phaseId) = 0;

    virtual RoadmapStream<ProjectVersion> watchVersions(const QString &projectId) = 0;
    virtual QCoro::Task<QList<ProjectVersion>> fetchVersions(QString projectId) = 0;
    virtual QCoro::Task<std::optional<ProjectVersion>> findVersion(QString versionId) = 0;
    // Inserts, or rewrites every column of the row with the same id; its entries stay.
    virtual QCoro::Task<void> saveVersion(ProjectVersion version) = 0;
    // Inserts a new version unless another version of its project has the same name and build
    // number; the check runs in the same transaction as the insert, so two submits at once
    // cannot both pass it. False, writing nothing, for a duplicate.
    virtual QCoro::Task<bool> insertVersionUnlessDuplicate(ProjectVersion version) = 0;
    virtual QCoro::Task<bool> patchVersion(QString versionId, ProjectVersion::Changes changes) = 0;
    // Writes the changes unless the version is gone or would then have the name and build number
    // of another version of its project; the row is read and checked in the same transaction as
    // the write, so two edits at once cannot both pass.
    virtual QCoro::Task<VersionEditResult> patchVersionUnlessDuplicate(QString versionId,
                                                                       ProjectVersion::Changes changes) = 0;
    // Its entries go with it; phases and scopes that named it keep the id.
    virtual QCoro::Task<void> deleteVersion(QString versionId) = 0;

    // The version's entries by sort order. There is no stream: readers fetch again after a change.
    virtual QCoro::Task<QList<ReleaseNote>> fetchNotes(QString versionId) = 0;
    // The version's entries as they change, also by sync.
    virtual RoadmapStream<ReleaseNote> watchNotes(const QString &versionId) = 0;
    // One batch; an entry whose id exists keeps its id, version, task key and creation time.
    virtual QCoro::Task<void> saveNotes(QList<ReleaseNote> notes) = 0;
    // The user's wording of an existing entry; false (and nothing written) when it is gone.
    virtual QCoro::Task<bool> updateNoteSummary(QString noteId, QString summary, QDateTime updatedAt) = 0;
    virtual QCoro::Task<void> deleteNote(QString noteId) = 0;
};

} // namespace tovrin

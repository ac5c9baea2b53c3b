/*
 * Keeps a project's scopes, phases, versions and release notes in their SQL tables and turns
 * records into domain entities. The public methods wrap their SQL in a read, write or watch job of
 * the database and await its result, or hand back the stream for a watch. Patches pass through
 * columnsOf, which fills in only the columns a change names. Checks that must still hold at the
 * moment of writing, such as an existing scope or an unused version name, run in the same write
 * job as the write itself.
 */
#include "features/scopes/data/sql_scope_repository.h"

#include "core/db/tables/project_scopes_table.h"
#include "core/db/tables/release_notes_table.h"
#include "core/db/tables/scope_phases_table.h"
#include "core/db/tables/versions_table.h"
#include "core/db/writes.h"
#include "core/utils/app_logger.h"
#include "features/scopes/domain/version_usecases.h"

namespace tovrin {

using db::Connection;

namespace {

const QString kScopesOfProject =
    QStringLiteral("SELECT * FROM project_scopes WHERE project_id = ? ORDER BY sort_order");
// Phases are tied to a project only through their scope, hence the join; selecting scope_phases.*
// keeps the scope's columns out of the record. No order is requested, so a caller that needs one
// must sort.
const QString kPhasesOfProject = QStringLiteral(
    "SELECT scope_phases.* FROM scope_phases JOIN project_scopes ON project_scopes.id = scope_phases.scope_id "
    "WHERE project_scopes.project_id = ?");
const QString kVersionsOfProject = QStringLiteral("SELECT * FROM versions WHERE project_id = ? ORDER BY sort_order");
const QString kNotesOfVersion = QStringLiteral("SELECT * FROM release_notes WHERE version_id = ? ORDER BY sort_order");

// Def names the table definition that decides the record type, and Entity converts each record.
// The SQL must have exactly one placeholder, which arg fills, and should select the table's full
// set of columns, as the constants above do.
template <class Def, class Entity> QList<Entity> selectAs(Connection &c, const QString &sql, const QString &arg) {
    return db::selectMapped<Def>(c, sql, {arg}, [](const auto &record) { return Entity::fromRecord(record); });
}

template <class Def, class Entity> std::optional<Entity> findById(Connection &c, const QString &id) {
    // The table name comes from the compile-time definition, while the id is bound as a parameter.
    // No matching row gives an empty optional.
    const QString sql = QStringLiteral("SELECT * FROM ") + QString::fromLatin1(Def::kSqlName) +
                        QStringLiteral(" WHERE id = ?");
    const auto records = db::selectRecords<Def>(c, sql, {id});
    if (records.isEmpty())
        return std::nullopt;
    return Entity::fromRecord(records.first());
}

// A companion field left unset leaves its column alone, while one set to an empty optional writes
// NULL. That is why clearing needs its own flag: an empty defaultVersionId in the changes means
// "not changed". If both are given the flag wins, so clearDefaultVersion together with "v2" stores
// NULL. The two overloads below follow the same scheme.
db::ProjectScopesCompanion columnsOf(const ProjectScope::Changes &changes) {
    db::ProjectScopesCompanion row;
    if (changes.name)
        row.name = *changes.name;
    if (changes.clearDefaultVersion)
        row.defaultVersionId = std::optional<QString>();
    else if (changes.defaultVersionId)
        row.defaultVersionId = changes.defaultVersionId;
    if (changes.sortOrder)
        row.sortOrder = *changes.sortOrder;
    if (changes.updatedAt)
        row.updatedAt = *changes.updatedAt;
    return row;
}

db::ScopePhasesCompanion columnsOf(const ScopePhase::Changes &changes) {
    db::ScopePhasesCompanion row;
    if (changes.name)
        row.name = *changes.name;
    // The status is stored by its name, so renaming an enumerator would leave stored rows with a
    // name that no longer matches.
    if (changes.status)
        row.status = enumName(*changes.status);
    if (changes.clearDeadline)
        row.deadline = std::optional<QDateTime>();
    else if (changes.deadline)
        row.deadline = changes.deadline;
    if (changes.clearFinishedAt)
        row.finishedAt = std::optional<QDateTime>();
    else if (changes.finishedAt)
        row.finishedAt = changes.finishedAt;
    if (changes.clearVersion)
        row.versionId = std::optional<QString>();
    else if (changes.versionId)
        row.versionId = changes.versionId;
    if (changes.sortOrder)
        row.sortOrder = *changes.sortOrder;
    if (changes.updatedAt)
        row.updatedAt = *changes.updatedAt;
    return row;
}

// The sort order is not among the columns set here, so patching a version does not move it in the
// list.
db::VersionsCompanion columnsOf(const ProjectVersion::Changes &changes) {
    db::VersionsCompanion row;
    if (changes.name)
        row.name = *changes.name;
    if (changes.clearBuildNumber)
        row.buildNumber = std::optional<qint64>();
    else if (changes.buildNumber)
        row.buildNumber = changes.buildNumber;
    if (changes.clearNotes)
        row.notes = std::optional<QString>();
    else if (changes.notes)
        row.notes = changes.notes;
    if (changes.clearTargetDate)
        row.targetDate = std::optional<QDateTime>();
    else if (changes.targetDate)
        row.targetDate = changes.targetDate;
    if (changes.updatedAt)
        row.updatedAt = *changes.updatedAt;
    return row;
}

} // namespace

SqlScopeRepository::SqlScopeRepository(std::shared_ptr<db::AppDatabase> db) : m_db(std::move(db)) {}

// Scopes.

RoadmapStream<ProjectScope> SqlScopeRepository::watchScopes(const QString &projectId) {
    // The list names the tables whose changes should refresh the stream, so it has to cover each
    // table the query reads.
    return m_db->watch({QStringLiteral("project_scopes")}, [projectId](Connection &c) {
        return selectAs<db::ProjectScopes, ProjectScope>(c, kScopesOfProject, projectId);
    });
}

QCoro::Task<QList<ProjectScope>> SqlScopeRepository::fetchScopes(QString projectId) {
    auto job = m_db->read([projectId](Connection &c) {
        return selectAs<db::ProjectScopes, ProjectScope>(c, kScopesOfProject, projectId);
    });
    co_return co_await job;
}

QCoro::Task<std::optional<ProjectScope>> SqlScopeRepository::findScope(QString scopeId) {
    auto job = m_db->read([scopeId](Connection &c) { return findById<db::ProjectScopes, ProjectScope>(c, scopeId); });
    co_return co_await job;
}

QCoro::Task<void> SqlScopeRepository::saveScope(ProjectScope scope) {
    // A scope whose id is already stored is updated instead of refused, so this serves both
    // creating and saving. The row is built before the job starts.
    auto job = m_db->write([row = scope.toCompanion()](Connection &c) { db::insertOrUpdate(c, row); });
    co_await job;
}

QCoro::Task<bool> SqlScopeRepository::patchScope(QString scopeId, ProjectScope::Changes changes) {
    // False means that no row has this id, for example because the scope was deleted meanwhile; a
    // patch does not create one.
    auto job = m_db->write([scopeId, row = columnsOf(changes)](Connection &c) {
        return db::update(c, row, QStringLiteral("id = ?"), {db::toSql(scopeId)}) > 0;
    });
    co_return co_await job;
}

QCoro::Task<void> SqlScopeRepository::deleteScope(QString scopeId) {
    auto job = m_db->write([scopeId](Connection &c) {
        // An id without a row deletes nothing and is not reported.
        db::deleteWhere<db::ProjectScopes>(c, QStringLiteral("id = ?"), {db::toSql(scopeId)});
    });
    co_await job;
}

QCoro::Task<void> SqlScopeRepository::reorderScopes(QStringList scopeIds) {
    // Only the position changes: a reorder is no edit, so updated_at stays.
    auto job = m_db->write([scopeIds](Connection &c) {
        // The index becomes the position: "b", "a", "c" are stored as 0, 1 and 2. Scopes left out
        // keep their old number, which may then equal a new one, so the caller should pass the
        // project's full list. One job writes all the positions.
        for (qsizetype i = 0; i < scopeIds.size(); ++i)
            db::update(c, db::ProjectScopesCompanion{.sortOrder = qint64(i)}, QStringLiteral("id = ?"), {scopeIds[i]});
    });
    co_await job;
}

// Phases.

RoadmapStream<ScopePhase> SqlScopeRepository::watchPhases(const QString &projectId) {
    // project_scopes is listed as well because the join reads it: a scope that is added or removed
    // can change which phases belong to the project.
    return m_db->watch({QStringLiteral("scope_phases"), QStringLiteral("project_scopes")},
                       [projectId](Connection &c) {
                           return selectAs<db::ScopePhases, ScopePhase>(c, kPhasesOfProject, projectId);
                       });
}

QCoro::Task<QList<ScopePhase>> SqlScopeRepository::fetchPhases(QString projectId) {
    auto job = m_db->read(
        [projectId](Connection &c) { return selectAs<db::ScopePhases, ScopePhase>(c, kPhasesOfProject, projectId); });
    co_return co_await job;
}

QCoro::Task<std::optional<ScopePhase>> SqlScopeRepository::findPhase(QString phaseId) {
    auto job = m_db->read([phaseId](Connection &c) { return findById<db::ScopePhases, ScopePhase>(c, phaseId); });
    co_return co_await job;
}

QCoro::Task<void> SqlScopeRepository::savePhase(ScopePhase phase) {
    // The scope is looked up in the same transaction: one deleted here or by sync meanwhile
    // makes the save a clean refusal rather than a failed reference.
    auto job = m_db->write([row = phase.toCompanion(), scopeId = phase.scopeId()](Connection &c) {
        // The query selects a constant, so a null result can only mean that no such scope row was
        // found.
        if (db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM project_scopes WHERE id = ?"), {db::toSql(scopeId)})))
            return false;
        db::insertOrUpdate(c, row);
        return true;
    });
    // The job reports the refusal as a plain false and the exception is thrown out here, after the
    // job has ended. Callers must be ready for MissingScopeError.
    if (!co_await job) {
        AppLogger::warn(
            QStringLiteral("Phase %1 was not saved: its scope %2 no longer exists").arg(phase.id(), phase.scopeId()));
        throw MissingScopeError(phase.scopeId());
    }
}

QCoro::Task<bool> SqlScopeRepository::patchPhase(QString phaseId, ScopePhase::Changes changes) {
    auto job = m_db->write([phaseId, row = columnsOf(changes)](Connection &c) {
        return db::update(c, row, QStringLiteral("id = ?"), {db::toSql(phaseId)}) > 0;
    });
    co_return co_await job;
}

QCoro::Task<void> SqlScopeRepository::deletePhase(QString phaseId) {
    auto job = m_db->write([phaseId](Connection &c) {
        db::deleteWhere<db::ScopePhases>(c, QStringLiteral("id = ?"), {db::toSql(phaseId)});
    });
    co_await job;
}

QCoro::Task<void> SqlScopeRepository::reorderPhases(QStringList phaseIds) {
    auto job = m_db->write([phaseIds](Connection &c) {
        // Numbering starts at 0 in each call and looks at the given ids alone; phases left out
        // keep their old position.
        for (qsizetype i = 0; i < phaseIds.size(); ++i)
            db::update(c, db::ScopePhasesCompanion{.sortOrder = qint64(i)}, QStringLiteral("id = ?"), {phaseIds[i]});
    });
    co_await job;
}

QCoro::Task<qint64> SqlScopeRepository::taskCountFor(QString phaseId) {
    auto job = m_db->read([phaseId](Connection &c) {
        // An unknown phase also counts 0, so a zero does not show that the phase exists.
        return db::integerFromSql(c.scalar(QStringLiteral("SELECT COUNT(*) AS c FROM tasks WHERE scope_phase_id = ?"),
                                           {db::toSql(phaseId)}))
            .value_or(0);
    });
    co_return co_await job;
}

QCoro::Task<bool> SqlScopeRepository::isPhasePublished(QString phaseId) {
    auto job = m_db->read([phaseId](Connection &c) {
        // A phase counts as published when its version has a release URL. The inner join drops a
        // phase without a version, so that one gives 0 and therefore false.
        const auto count = db::integerFromSql(c.scalar(
            QStringLiteral("SELECT COUNT(*) AS c FROM scope_phases JOIN versions ON versions.id = "
                           "scope_phases.version_id WHERE scope_phases.id = ? AND versions.release_url IS NOT NULL"),
            {db::toSql(phaseId)}));
        return count.value_or(0) > 0;
    });
    co_return co_await job;
}

// Versions.

RoadmapStream<ProjectVersion> SqlScopeRepository::watchVersions(const QString &projectId) {
    return m_db->watch({QStringLiteral("versions")}, [projectId](Connection &c) {
        return selectAs<db::Versions, ProjectVersion>(c, kVersionsOfProject, projectId);
    });
}

QCoro::Task<QList<ProjectVersion>> SqlScopeRepository::fetchVersions(QString projectId) {
    auto job = m_db->read(
        [projectId](Connection &c) { return selectAs<db::Versions, ProjectVersion>(c, kVersionsOfProject, projectId); });
    co_return co_await job;
}

QCoro::Task<std::optional<ProjectVersion>> SqlScopeRepository::findVersion(QString versionId) {
    auto job =
        m_db->read([versionId](Connection &c) { return findById<db::Versions, ProjectVersion>(c, versionId); });
    co_return co_await job;
}

QCoro::Task<void> SqlScopeRepository::saveVersion(ProjectVersion version) {
    // No duplicate check is made here; a caller that needs one uses insertVersionUnlessDuplicate
    // or patchVersionUnlessDuplicate.
    auto job = m_db->write([row = version.toCompanion()](Connection &c) { db::insertOrUpdate(c, row); });
    co_await job;
}

QCoro::Task<bool> SqlScopeRepository::insertVersionUnlessDuplicate(ProjectVersion version) {
    auto job = m_db->write([version](Connection &c) {
        // The versions are read inside the write job, so the check sees the rows as they are when
        // the insert follows. Checking beforehand in a separate read would leave room for another
        // write in between.
        const QList<ProjectVersion> versions =
            selectAs<db::Versions, ProjectVersion>(c, kVersionsOfProject, version.projectId());
        if (VersionUsecases::isDuplicate(versions, version.buildNumber(), version.name(), version.id()))
            return false;
        // A plain insert rather than insertOrUpdate, as this method is for new versions and should
        // not overwrite a stored one.
        db::insert(c, version.toCompanion());
        return true;
    });
    co_return co_await job;
}

QCoro::Task<bool> SqlScopeRepository::patchVersion(QString versionId, ProjectVersion::Changes changes) {
    auto job = m_db->write([versionId, row = columnsOf(changes)](Connection &c) {
        return db::update(c, row, QStringLiteral("id = ?"), {db::toSql(versionId)}) > 0;
    });
    co_return co_await job;
}

QCoro::Task<VersionEditResult> SqlScopeRepository::patchVersionUnlessDuplicate(QString versionId,
                                                                               ProjectVersion::Changes changes) {
    auto job = m_db->write([versionId, changes](Connection &c) {
        const std::optional<ProjectVersion> current = findById<db::Versions, ProjectVersion>(c, versionId);
        if (!current)
            return VersionEditResult::missing;
        // The changes are applied to a copy in memory first, so that the resulting name and build
        // number can be compared, including the one the patch leaves alone.
        const ProjectVersion edited = current->copyWith(changes);
        // Only a new name or build number can cause a clash, so other edits skip the check.
        // Changing just the notes of "1.2" build 7 is saved even if a duplicate of it is already
        // stored, while changing the build to 8 is compared with the project's versions.
        if (edited.name() != current->name() || edited.buildNumber() != current->buildNumber()) {
            const QList<ProjectVersion> versions =
                selectAs<db::Versions, ProjectVersion>(c, kVersionsOfProject, current->projectId());
            if (VersionUsecases::isDuplicate(versions, edited.buildNumber(), edited.name(), versionId))
                return VersionEditResult::duplicate;
        }
        // Writes the changed columns instead of the whole edited copy. An update that matches no
        // row is reported as missing, like the failed lookup above.
        return db::update(c, columnsOf(changes), QStringLiteral("id = ?"), {db::toSql(versionId)}) > 0
                   ? VersionEditResult::saved
                   : VersionEditResult::missing;
    });
    co_return co_await job;
}

QCoro::Task<void> SqlScopeRepository::deleteVersion(QString versionId) {
    auto job = m_db->write([versionId](Connection &c) {
        db::deleteWhere<db::Versions>(c, QStringLiteral("id = ?"), {db::toSql(versionId)});
    });
    co_await job;
}

// Release note entries.

QCoro::Task<QList<ReleaseNote>> SqlScopeRepository::fetchNotes(QString versionId) {
    auto job = m_db->read(
        [versionId](Connection &c) { return selectAs<db::ReleaseNotes, ReleaseNote>(c, kNotesOfVersion, versionId); });
    co_return co_await job;
}

RoadmapStream<ReleaseNote> SqlScopeRepository::watchNotes(const QString &versionId) {
    // The watch is on the whole table, while the query narrows the result to this version.
    return m_db->watch({QStringLiteral("release_notes")}, [versionId](Connection &c) {
        return selectAs<db::ReleaseNotes, ReleaseNote>(c, kNotesOfVersion, versionId);
    });
}

QCoro::Task<void> SqlScopeRepository::saveNotes(QList<ReleaseNote> notes) {
    // With nothing to save, no write job is started.
    if (notes.isEmpty())
        co_return;
    // Each pair holds the full row for a new entry and the reduced set of columns to update when
    // the entry already exists.
    QList<std::pair<db::ReleaseNotesCompanion, db::ReleaseNotesCompanion>> rows;
    rows.reserve(notes.size());
    for (const ReleaseNote &note : notes) {
        const db::ReleaseNotesCompanion row = note.toCompanion();
        // An existing entry keeps its id, version, task key and creation time.
        const db::ReleaseNotesCompanion onConflict{.scopePhaseId = row.scopePhaseId,
                                                   .kind = row.kind,
                                                   .summary = row.summary,
                                                   .isEdited = row.isEdited,
                                                   .sortOrder = row.sortOrder,
                                                   .updatedAt = row.updatedAt};
        rows.append({row, onConflict});
    }
    // The entries go through one write job in list order, so if an id occurs twice, the later
    // entry's updatable columns are the ones that remain.
    auto job = m_db->write([rows](Connection &c) {
        for (const auto &[row, onConflict] : rows)
            db::insertOrUpdate(c, row, onConflict);
    });
    co_await job;
}

QCoro::Task<bool> SqlScopeRepository::updateNoteSummary(QString noteId, QString summary, QDateTime updatedAt) {
    // The edited mark is set in the same update as the text, so the two stay in step. saveNotes
    // writes this flag from its entries too, so saving an entry with the flag off removes the
    // mark.
    const db::ReleaseNotesCompanion row{.summary = summary, .isEdited = true, .updatedAt = updatedAt};
    auto job = m_db->write([noteId, row](Connection &c) {
        return db::update(c, row, QStringLiteral("id = ?"), {db::toSql(noteId)}) > 0;
    });
    co_return co_await job;
}

QCoro::Task<void> SqlScopeRepository::deleteNote(QString noteId) {
    auto job = m_db->write([noteId](Connection &c) {
        // Removes this entry only; the others keep their sort order, which may leave a gap in the
        // numbering.
        db::deleteWhere<db::ReleaseNotes>(c, QStringLiteral("id = ?"), {db::toSql(noteId)});
    });
    co_await job;
}

} // namespace tovrin

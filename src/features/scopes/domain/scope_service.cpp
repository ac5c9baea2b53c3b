/*
 * Puts ids, times, sort orders and refusals around the calls to the roadmap repository. Most
 * methods are short coroutines that stamp or check their arguments, await the repository and pass
 * its answer on. Drafting release notes is the exception: draftTurn queues runs for the same
 * version on a shared lane, and endDraftTurn hands the lane on or drops it. The lanes have no
 * lock, so drafting belongs on the application's event loop thread, where waiting runs are
 * resumed.
 */
#include "features/scopes/domain/scope_service.h"

#include "core/db/sql_value.h"

#include "features/scopes/domain/scope_usecases.h"
#include "features/scopes/domain/version_usecases.h"

#include <QCoreApplication>
#include <QUuid>

namespace tovrin {

ScopeService::ScopeService(std::shared_ptr<ScopeRepository> repository, IdSource newId, Clock now)
    : m_repository(std::move(repository)), m_newId(std::move(newId)), m_now(std::move(now)) {
    // Both sources are filled in here so that later code can call them untested; calling an empty
    // std::function throws.
    if (!m_newId)
        m_newId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    if (!m_now)
        m_now = &db::currentStoredTime;
}

ScopeService::~ScopeService() = default;

// Scopes.

QCoro::Task<ProjectScope> ScopeService::createScope(QString name, QString projectId) {
    auto fetch = m_repository->fetchScopes(projectId);
    const QList<ProjectScope> scopes = co_await fetch;
    const QDateTime now = m_now();
    // The sort order is the number of scopes just read: with orders 0, 1 and 2 taken, the new
    // scope gets 3.
    ProjectScope scope({.id = m_newId(),
                        .projectId = projectId,
                        .name = name.trimmed(),
                        .status = DeliveryStatus::planned,
                        .sortOrder = scopes.size(),
                        .createdAt = now,
                        .updatedAt = now});
    auto save = m_repository->saveScope(scope);
    co_await save;
    co_return scope;
}

QCoro::Task<bool> ScopeService::editScope(QString scopeId, ProjectScope::Changes changes) {
    // Replaces any update time the caller set; the changes came by value, so the caller's own copy
    // is untouched.
    changes.updatedAt = m_now();
    auto patch = m_repository->patchScope(scopeId, changes);
    co_return co_await patch;
}

QCoro::Task<void> ScopeService::deleteScope(QString scopeId) {
    auto remove = m_repository->deleteScope(scopeId);
    co_await remove;
}

// Phases.

QCoro::Task<ScopePhase> ScopeService::createPhase(std::optional<QDateTime> deadline, QString name, QString scopeId,
                                                  std::optional<QString> versionId) {
    // The repository lists phases by project, so the scope is looked up first for its project id
    // and the phases are then filtered by scope. If the scope is gone the count stays 0, and
    // savePhase is left to report it.
    qint64 siblings = 0;
    auto find = m_repository->findScope(scopeId);
    const std::optional<ProjectScope> scope = co_await find;
    if (scope) {
        auto fetch = m_repository->fetchPhases(scope->projectId());
        const QList<ScopePhase> phases = co_await fetch;
        for (const ScopePhase &phase : phases)
            if (phase.scopeId() == scopeId)
                ++siblings;
    }
    const QString trimmed = name.trimmed();
    const QDateTime now = m_now();
    // One count serves both the default name and the order: in a scope with two phases, a blank
    // name becomes "Phase 3" with sort order 2.
    ScopePhase phase({.id = m_newId(),
                      .scopeId = scopeId,
                      .name = trimmed.isEmpty() ? ScopeUsecases::nextPhaseName(siblings) : trimmed,
                      .status = DeliveryStatus::planned,
                      .deadline = deadline,
                      .versionId = versionId,
                      .sortOrder = siblings,
                      .createdAt = now,
                      .updatedAt = now});
    auto save = m_repository->savePhase(phase);
    co_await save;
    co_return phase;
}

QCoro::Task<bool> ScopeService::editPhase(QString phaseId, ScopePhase::Changes changes) {
    // A status in the changes goes on as given: no finish rule is asked and no finish time filled
    // in here. finishPhase and reopenPhase keep those two fields in step.
    changes.updatedAt = m_now();
    auto patch = m_repository->patchPhase(phaseId, changes);
    co_return co_await patch;
}

// Only reads, so it can be called to word a confirmation before anything is deleted. The summary
// is filled in even when there is a refusal.
QCoro::Task<PhaseDeletion> ScopeService::describePhaseDeletion(QString phaseId) {
    auto published = m_repository->isPhasePublished(phaseId);
    const bool isPublished = co_await published;
    auto count = m_repository->taskCountFor(phaseId);
    const qint64 taskCount = co_await count;
    co_return PhaseDeletion{.refusal = ScopeUsecases::whyCannotDelete(isPublished),
                            .summary = ScopeUsecases::deleteSummary(taskCount)};
}

QCoro::Task<std::optional<QString>> ScopeService::deletePhase(QString phaseId) {
    // Asks again at the moment of deletion, so a phase published since an earlier description is
    // still refused.
    auto describe = describePhaseDeletion(phaseId);
    const PhaseDeletion deletion = co_await describe;
    if (deletion.refusal)
        co_return deletion.refusal;
    auto remove = m_repository->deletePhase(phaseId);
    co_await remove;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ScopeService::finishPhase(QString phaseId, std::optional<QString> versionId) {
    auto find = m_repository->findPhase(phaseId);
    const std::optional<ScopePhase> phase = co_await find;
    if (!phase)
        co_return ScopeUsecases::missingPhaseRefusal();
    // Refusing before the write keeps the first finish time of a phase that is already finished.
    if (auto refusal = ScopeUsecases::whyCannotFinish(*phase))
        co_return refusal;
    // Read once, so the finish time and the update time of the row are equal.
    const QDateTime now = m_now();
    // Only what finishing changes is written: a goal or name that sync brought meanwhile stays.
    auto patch = m_repository->patchPhase(
        phaseId, {.status = DeliveryStatus::finished, .finishedAt = now, .versionId = versionId, .updatedAt = now});
    // The phase can vanish between the read above and this write; the patch then gives false, and
    // the caller gets the same refusal as for a phase missing from the start.
    if (!co_await patch)
        co_return ScopeUsecases::missingPhaseRefusal();
    co_return std::nullopt;
}

QCoro::Task<void> ScopeService::reopenPhase(QString phaseId) {
    auto find = m_repository->findPhase(phaseId);
    const std::optional<ScopePhase> phase = co_await find;
    if (!phase)
        co_return;
    // The clear flag is needed because an empty finish time would keep the old one. The current
    // status is not tested, so a planned phase becomes active too.
    auto patch = m_repository->patchPhase(
        phaseId, {.status = DeliveryStatus::active, .clearFinishedAt = true, .updatedAt = m_now()});
    // The result is dropped on purpose of the contract: a phase deleted since the read is ignored
    // like one that was already missing.
    co_await patch;
}

QCoro::Task<void> ScopeService::reorderScopes(QStringList scopeIds) {
    // Sort orders come from positions in this list, so pass all the project's scopes in their
    // final order; an id left out keeps its old number, which may then equal a new one.
    auto reorder = m_repository->reorderScopes(scopeIds);
    co_await reorder;
}

QCoro::Task<void> ScopeService::reorderPhases(QStringList phaseIds) {
    // Positions count across the whole list, so it should hold the phases of one scope.
    auto reorder = m_repository->reorderPhases(phaseIds);
    co_await reorder;
}

// Versions.

QCoro::Task<ProjectVersion> ScopeService::createVersion(std::optional<qint64> buildNumber, QString name,
                                                        QString projectId) {
    // An absent build number is allowed, while 0 or -1 is refused before the store is read. Being
    // thrown inside a coroutine, the error reaches the caller when the task is awaited, not from
    // the call itself.
    if (buildNumber && *buildNumber <= 0)
        throw RoadmapArgumentError(QStringLiteral("buildNumber"), QStringLiteral("must be a positive integer"),
                                   *buildNumber);
    auto fetch = m_repository->fetchVersions(projectId);
    const QList<ProjectVersion> versions = co_await fetch;
    const QString trimmed = name.trimmed();
    // Compares the trimmed name, the same text that is stored, so " 1.2 " counts as "1.2".
    if (VersionUsecases::isDuplicate(versions, buildNumber, trimmed))
        throw VersionAlreadyExistsException(VersionUsecases::duplicateMessage(trimmed, buildNumber));
    const QDateTime now = m_now();
    ProjectVersion version({.id = m_newId(),
                            .projectId = projectId,
                            .name = trimmed,
                            .buildNumber = buildNumber,
                            .status = VersionStatus::planned,
                            .sortOrder = versions.size(),
                            .createdAt = now,
                            .updatedAt = now});
    // Checked again inside the insert: a second submit that read the list before this one's
    // insert would pass the check above.
    auto insert = m_repository->insertVersionUnlessDuplicate(version);
    if (!co_await insert)
        throw VersionAlreadyExistsException(VersionUsecases::duplicateMessage(trimmed, buildNumber));
    co_return version;
}

QCoro::Task<VersionEditResult> ScopeService::editVersion(QString versionId, ProjectVersion::Changes changes) {
    // A duplicate or missing version comes back as a result value here, whereas createVersion
    // throws for a duplicate.
    changes.updatedAt = m_now();
    // The duplicate check runs inside the write: two edits at once cannot both pass it.
    auto patch = m_repository->patchVersionUnlessDuplicate(versionId, changes);
    co_return co_await patch;
}

QCoro::Task<void> ScopeService::deleteVersion(QString versionId) {
    auto remove = m_repository->deleteVersion(versionId);
    co_await remove;
}

// Release note entries.

bool ScopeService::DraftTurn::await_ready() const noexcept {
    // A free lane is taken at once, without suspending. On a busy one, false leads to
    // await_suspend, which puts the run at the back of the queue.
    if (lane->busy)
        return false;
    lane->busy = true;
    return true;
}

ScopeService::DraftTurn ScopeService::draftTurn(const QString &versionId) {
    // The lookup inserts an empty pointer for a version without a lane. The reference is only good
    // until the hash changes, so the returned turn holds its own shared pointer.
    std::shared_ptr<DraftLane> &lane = m_draftLanes[versionId];
    if (!lane)
        lane = std::make_shared<DraftLane>();
    return DraftTurn{lane};
}

void ScopeService::endDraftTurn(const QString &versionId) {
    const std::shared_ptr<DraftLane> lane = m_draftLanes.value(versionId);
    if (!lane)
        return;
    // With nobody waiting the lane is dropped, so the hash holds only versions with a run in
    // progress; the next draft starts a fresh lane.
    if (lane->waiting.empty()) {
        m_draftLanes.remove(versionId);
        return;
    }
    // The lane stays busy and passes straight to the next run; it resumes from the event loop,
    // not from inside this run's unwinding.
    const std::coroutine_handle<> next = lane->waiting.front();
    lane->waiting.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [next, alive = std::weak_ptr<bool>(m_alive)] {
            if (!alive.expired())
                next.resume();
        },
        Qt::QueuedConnection);
}

QCoro::Task<qint64> ScopeService::draftNotes(QList<ScopePhase> phases, QList<ProjectScope> scopes,
                                             QHash<QString, QStringList> tagNamesByTask, QList<RoadmapTask> tasks,
                                             ProjectVersion version) {
    // Returns before taking a turn, so a version that ships no phase neither waits nor creates a
    // lane.
    if (ReleaseNoteUsecases::shippingPhases(version.id(), scopes, phases).isEmpty())
        co_return 0;

    const QString versionId = version.id();
    auto turn = draftTurn(versionId);
    co_await turn;
    // Built only after the turn is held, so it releases nothing it does not own. Its destructor
    // runs on every way out, including an exception from the repository; otherwise later runs for
    // this version would wait forever.
    struct EndTurn {
        ScopeService *service;
        QString versionId;
        ~EndTurn() { service->endDraftTurn(versionId); }
    } endTurn{this, versionId};

    // Must come after the turn is taken. If one run saves three entries while a second waits, the
    // second finds them here; fetched earlier, its list would lack them and the same tasks could
    // be added twice.
    auto fetch = m_repository->fetchNotes(versionId);
    const QList<ReleaseNote> stored = co_await fetch;
    // The time is read once for the whole batch, while the id source is passed as a function
    // because the number of new entries is not known yet.
    const QList<ReleaseNote> entries = ReleaseNoteUsecases::newEntries(version, scopes, phases, tagNamesByTask,
                                                                       tasks, stored, m_now(), m_newId);
    if (entries.isEmpty())
        co_return 0;
    auto save = m_repository->saveNotes(entries);
    co_await save;
    co_return entries.size();
}

QCoro::Task<void> ScopeService::editNote(ReleaseNote note, QString summary) {
    // Update only: an entry removed meanwhile (by the user or by sync) is not brought back.
    auto update = m_repository->updateNoteSummary(note.id(), summary.trimmed(), m_now());
    // Only the id of the given note was used, so its other fields, even if changed, are not
    // written. The result is dropped, and a vanished entry raises no error.
    co_await update;
}

QCoro::Task<void> ScopeService::deleteNote(QString noteId) {
    auto remove = m_repository->deleteNote(noteId);
    co_await remove;
}

} // namespace tovrin

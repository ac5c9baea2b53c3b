/*
 * Holds one project's roadmap as a single state value, feeds it from four database streams and
 * mirrors it into list models for QML. Each stream delivery makes a changed copy of the state, and
 * setState then rebuilds the models and signals. The request methods take plain QML values, turn
 * empty ones into absent ones and run the matching coroutine, reporting through a callback where
 * one is given. Adds, edits and removals leave the lists to the streams, while a reorder shows its
 * result at once and takes it back if the write fails. Methods that write roadmap data first ask
 * the project's write block.
 */
#include "scopes_notifier.h"

#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "features/projects/project_providers.h"
#include "features/scopes/data/task_service_roadmap_task_source.h"
#include "features/scopes/domain/scope_usecases.h"
#include "features/scopes/domain/version_usecases.h"
#include "features/scopes/scope_providers.h"
#include "features/tasks/domain/phase_order_usecases.h"
#include "features/tasks/task_providers.h"

#include <QJSEngine>
#include <QQmlEngine>

#include <algorithm>
#include <exception>

namespace tovrin {

namespace {

// An absent value becomes an invalid QVariant, so a row can tell "not set" from an empty text or a
// zero.
template <class T> QVariant orNull(const std::optional<T> &value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

// The QML side passes an empty string for "no version"; past this point absence is an empty
// optional, which can be compared directly with the stored fields.
std::optional<QString> nonEmpty(const QString &text) {
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

std::optional<QDateTime> validDate(const QDateTime &time) {
    return time.isValid() ? std::optional(time) : std::nullopt;
}

// Takes the row at oldIndex out and puts it at newIndex, clamped to the shortened list.
template <class T> QList<T> moved(QList<T> rows, int oldIndex, int newIndex) {
    // oldIndex must be in range, which both callers check first. newIndex counts positions after
    // the removal: in A, B, C, moving 0 to 2 leaves B, C and inserts A at 2, giving B, C, A. A
    // newIndex of 9 is clamped to 2 and gives the same.
    T row = rows.takeAt(oldIndex);
    rows.insert(std::clamp<qsizetype>(newIndex, 0, rows.size()), std::move(row));
    return rows;
}

// An empty string tells the callback that nothing was refused, and any other text is the sentence
// to show. A value that is not callable is skipped, so the callback is optional for callers.
void answer(QJSValue done, const std::optional<QString> &refusal) {
    if (done.isCallable())
        done.call({QJSValue(refusal.value_or(QString()))});
}

// The role names here and in the two lists below stand in the same order as the values
// refreshModels puts in each row. Adding or moving a role means changing both places together, or
// values appear under the wrong name.
const QList<QByteArray> kScopeRoles{"scopeId",   "name",      "status",    "defaultVersionId", "expanded",
                                    "phaseCount", "doneCount", "taskCount", "phases"};
const QList<QByteArray> kPhaseRoles{"phaseId",         "scopeId",     "name",     "goal",      "status",
                                    "deadline",        "finishedAt",  "versionId", "shipsInVersionId",
                                    "shipsInName",     "released",    "doneCount", "taskCount"};
const QList<QByteArray> kVersionRoles{"versionId",  "name",       "buildNumber", "displayName",
                                      "targetDate", "releasedAt", "released",    "published"};

} // namespace

const ProviderFamily<QString, ScopesNotifier> scopesNotifierProvider{
    QStringLiteral("scopesNotifierProvider"), [](ProviderContainer &c, const QString &projectId) {
        // The write block is looked up with the same project id, so a block on one project does
        // not stop changes to another.
        return std::make_shared<ScopesNotifier>(
            projectId, ScopesNotifier::Services{.scopes = c.get(scopeServiceProvider),
                                                .tasks = c.get(taskServiceProvider),
                                                .preferences = c.get(scopeViewPreferencesServiceProvider),
                                                .writeBlock = c.get(projectWriteBlockProvider, projectId)});
    }};

ScopesNotifier::ScopesNotifier(QString projectId, Services services, QObject *parent)
    : QObject(parent), m_projectId(std::move(projectId)), m_services(std::move(services)), m_scopeModel(kScopeRoles),
      m_versionModel(kVersionRoles) {
    // The stored expansion is loaded before the streams are opened, so the first rows built from
    // them already have the right scopes open.
    m_state.expandedScopeIds = m_services.preferences->load(m_projectId).expandedScopeIds;
    // Progress of either load tracker is announced as stateChanged, so a screen has one signal to
    // follow for both data and loading.
    connect(&m_load, &StreamsLoad::changed, this, &ScopesNotifier::stateChanged);
    connect(&m_versionsLoad, &StreamsLoad::changed, this, &ScopesNotifier::stateChanged);
    watchAll();
}

void ScopesNotifier::retry() {
    // Watching again after disposal would reopen the streams that dispose has just released.
    if (m_disposed)
        return;
    watchAll();
}

void ScopesNotifier::watchAll() {
    // Both trackers were given raw pointers to the streams, so they are cleared before the
    // assignments below replace those streams on a retry.
    m_load.clear();
    m_versionsLoad.clear();
    // Streams deliver queued, so the first state is always observable as loading.
    m_scopesStream = m_services.scopes->watchScopes(m_projectId);
    // The scopes decide when the state counts as ready. Phases, versions or tasks that arrive
    // earlier are kept in the state but leave its status as it was.
    m_scopesStream->onValue(this, [this](const QList<ProjectScope> &scopes) {
        setState(m_state.copyWith({.status = ViewStatus::ready, .scopes = scopes}));
    });
    m_phasesStream = m_services.scopes->watchPhases(m_projectId);
    m_phasesStream->onValue(this, [this](const QList<ScopePhase> &phases) {
        setState(m_state.copyWith({.phases = phases}));
    });
    m_versionsStream = m_services.scopes->watchVersions(m_projectId);
    m_versionsStream->onValue(this, [this](const QList<ProjectVersion> &versions) {
        setState(m_state.copyWith({.versions = versions}));
    });
    m_tasksStream = m_services.tasks->watchByProject(m_projectId);
    m_tasksStream->onValue(this, [this](const QList<Task> &tasks) { setState(m_state.copyWith({.tasks = tasks})); });
    for (db::QueryStreamBase *stream : std::initializer_list<db::QueryStreamBase *>{
             m_scopesStream.get(), m_phasesStream.get(), m_versionsStream.get(), m_tasksStream.get()})
        m_load.watch(stream);
    // The second tracker leaves out the task stream, so slow or failing tasks do not hold up a
    // page that needs just the versions and what refers to them.
    for (db::QueryStreamBase *stream : std::initializer_list<db::QueryStreamBase *>{
             m_scopesStream.get(), m_phasesStream.get(), m_versionsStream.get()})
        m_versionsLoad.watch(stream);
}

ScopesNotifier::~ScopesNotifier() { dispose(); }

// May be called ahead of destruction; the destructor calls it again and the flag makes that second
// call do nothing. The flag also stays set for coroutines that resume later, which check it before
// they touch the state.
void ScopesNotifier::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    m_load.clear();
    m_versionsLoad.clear();
    for (db::QueryStreamBase *stream : std::initializer_list<db::QueryStreamBase *>{
             m_scopesStream.get(), m_phasesStream.get(), m_versionsStream.get(), m_tasksStream.get()}) {
        // Disconnecting before the handles are released makes sure that a stream living longer
        // than its handle here no longer calls into this object.
        if (stream)
            stream->disconnect(this);
    }
    m_scopesStream.reset();
    m_phasesStream.reset();
    m_versionsStream.reset();
    m_tasksStream.reset();
}

// After construction every change of the state passes through here. The models are rebuilt before
// the signal goes out, so a handler of stateChanged that reads them finds rows matching the new
// state.
void ScopesNotifier::setState(ScopesState next) {
    m_state = std::move(next);
    refreshModels();
    emit stateChanged();
}

void ScopesNotifier::setError(const QString &text) { setState(m_state.copyWith({.error = text})); }

// Read anew for each request, so a project that turns view-only while the page is open is
// respected from the next change on. Without a block service nothing is refused.
std::optional<QString> ScopesNotifier::blockToast() const {
    if (!m_services.writeBlock)
        return std::nullopt;
    const std::optional<WriteBlock> &block = m_services.writeBlock->value();
    return block ? std::optional(block->toast) : std::nullopt;
}

// For the methods that return no answer: the refusal goes into the state's error, where the page
// can show it. Methods that can return a sentence use blockToast directly and leave the state
// alone.
bool ScopesNotifier::blockedIntoError() {
    const std::optional<QString> toast = blockToast();
    if (toast)
        setError(*toast);
    return toast.has_value();
}

// The coroutine lambda captures nothing and takes its values as parameters, because parameters are
// kept in the coroutine frame while captures would be lost with the temporary lambda at the first
// suspension. The work is also started inside the try, so an exception thrown before its first
// wait is reported the same way.
template <class Work> void ScopesNotifier::answerWhenStored(const QString &what, const QJSValue &done, Work work) {
    // done("") once stored, or done(sentence) when the write failed: the editor stays open then.
    [](QString what, QJSValue done, Work work) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            co_await work();
        } catch (const MissingScopeError &) {
            // Caught ahead of the general case so that the user reads that the scope is gone
            // instead of the general sentence about a failed save.
            AppLogger::warn(what + QStringLiteral(" failed: ") + AppLogger::describe(std::current_exception()));
            failure = kScopeGone;
        } catch (...) {
            AppLogger::warn(what + QStringLiteral(" failed: ") + AppLogger::describe(std::current_exception()));
            failure = kSaveFailed;
        }
        // Placed after the try block, so success and both kinds of failure meet here and the
        // callback runs once; with no failure set it receives an empty string.
        answer(done, failure);
    }(what, done, std::move(work));
}

// The work is a parameter and so lives in this coroutine's frame until it has finished. That
// matters because several callers pass lambdas that are coroutines themselves and read their
// captures after a wait.
template <class Work> void ScopesNotifier::launch(const QString &what, Work work) {
    // Failures never reach the event loop: they are logged and the state stays as it was.
    [](QString what, Work work) -> QCoro::Task<void> {
        try {
            co_await work();
        } catch (...) {
            AppLogger::warn(what + QStringLiteral(" failed: ") + AppLogger::describe(std::current_exception()));
        }
    }(what, std::move(work));
}

QCoro::Task<void> ScopesNotifier::addScope(QString name) {
    if (blockedIntoError())
        co_return;
    // A name of blanks alone ends the call without a write. The name is handed on as typed, and
    // the new scope enters the state through the scopes stream.
    if (name.trimmed().isEmpty())
        co_return;
    auto create = m_services.scopes->createScope(name, m_projectId);
    co_await create;
}

QCoro::Task<void> ScopesNotifier::saveScope(ProjectScope scope, QString name, std::optional<QString> defaultVersionId) {
    if (blockedIntoError())
        co_return;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return;
    // Only what the editor changed is written, so a change that sync brought meanwhile stays.
    ProjectScope::Changes changes;
    // Like with like: a name stored with blanks around it is unchanged when only they differ.
    if (trimmed != scope.name().trimmed())
        changes.name = trimmed;
    // An empty optional in the changes means "leave as it is", so removing the version needs its
    // own flag. From v1 to v2 sets the value v2 with the flag off; from v1 to none leaves the
    // value empty with the flag on.
    if (defaultVersionId != scope.defaultVersionId()) {
        changes.defaultVersionId = defaultVersionId;
        changes.clearDefaultVersion = !defaultVersionId;
    }
    // An untouched save writes nothing, not even the update time.
    if (!changes.name && !changes.defaultVersionId && !changes.clearDefaultVersion)
        co_return;
    auto edit = m_services.scopes->editScope(scope.id(), changes);
    co_await edit;
}

QCoro::Task<void> ScopesNotifier::deleteScope(QString scopeId) {
    if (blockedIntoError())
        co_return;
    auto remove = m_services.scopes->deleteScope(scopeId);
    co_await remove;
}

QCoro::Task<void> ScopesNotifier::addPhase(QString scopeId, std::optional<QDateTime> deadline, QString name,
                                           std::optional<QString> versionId) {
    if (blockedIntoError())
        co_return;
    // Opens a collapsed scope so the new phase will be visible. The check is needed because the
    // call is a toggle and would close a scope that is already open.
    if (!m_state.isScopeExpanded(scopeId))
        toggleScopeExpanded(scopeId);
    auto create = m_services.scopes->createPhase(deadline, name, scopeId, versionId);
    co_await create;
}

QCoro::Task<void> ScopesNotifier::savePhase(ScopePhase phase, bool clearDeadline, std::optional<QDateTime> deadline,
                                            QString name, std::optional<QString> versionId) {
    if (blockedIntoError())
        co_return;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return;
    ScopePhase::Changes changes;
    if (trimmed != phase.name().trimmed())
        changes.name = trimmed;
    // Same pair as for a scope's default version: a new id is written as a value, and a removed
    // one through the clear flag, since an empty value alone means unchanged.
    if (versionId != phase.versionId()) {
        changes.versionId = versionId;
        changes.clearVersion = !versionId;
    }
    // Compared with the phase as the editor opened it: one opened without a deadline does not
    // clear a deadline that sync brought meanwhile.
    if (clearDeadline)
        changes.clearDeadline = phase.deadline().has_value();
    else if (deadline && deadline != phase.deadline())
        changes.deadline = deadline;
    // Example: a phase opened without a deadline and saved without one arrives with clearDeadline
    // true, but the opened phase had none to clear, so the flag in the changes stays false and,
    // with name and version untouched, nothing is written.
    if (!changes.name && !changes.versionId && !changes.clearVersion && !changes.deadline && !changes.clearDeadline)
        co_return;
    auto edit = m_services.scopes->editPhase(phase.id(), changes);
    co_await edit;
}

// The result is the sentence to show, either the block's or the one the service gives; an empty
// result means there was no refusal. The caller passes it on, so it does not enter the state's
// error.
QCoro::Task<std::optional<QString>> ScopesNotifier::deletePhase(QString phaseId) {
    if (const auto toast = blockToast())
        co_return toast;
    auto remove = m_services.scopes->deletePhase(phaseId);
    co_return co_await remove;
}

// Does not ask the write block, so the description is also available on a view-only project; the
// block is applied when the deletion itself is requested.
QCoro::Task<PhaseDeletion> ScopesNotifier::describePhaseDeletion(QString phaseId) {
    auto describeIt = m_services.scopes->describePhaseDeletion(phaseId);
    co_return co_await describeIt;
}

QCoro::Task<std::optional<QString>> ScopesNotifier::finishPhase(ScopePhase phase, std::optional<QString> versionId) {
    if (const auto toast = blockToast())
        co_return toast;
    // A version chosen in the finish flow wins over the one the phase holds. With v2 chosen for a
    // phase on v1, v2 is passed; with nothing chosen, v1 is passed; with neither, the service gets
    // an empty value.
    auto finish = m_services.scopes->finishPhase(phase.id(), versionId ? versionId : phase.versionId());
    co_return co_await finish;
}

QCoro::Task<void> ScopesNotifier::reopenPhase(QString phaseId) {
    if (blockedIntoError())
        co_return;
    auto reopen = m_services.scopes->reopenPhase(phaseId);
    co_await reopen;
}

void ScopesNotifier::storeReorder(QCoro::Task<void> write) {
    // The state already shows the new order; the streams bring the stored one after the write.
    // A write that fails puts the stored order back, so the screen never shows one that is not kept.
    [](QPointer<ScopesNotifier> self, QCoro::Task<void> write) -> QCoro::Task<void> {
        try {
            co_await std::move(write);
        } catch (...) {
            AppLogger::warn(QStringLiteral("Storing the roadmap order failed: ") +
                            AppLogger::describe(std::current_exception()));
            // The write may end after this object was destroyed or disposed. The weak pointer
            // covers the first case and the flag the second, and neither leaves a state to
            // restore.
            if (!self || self->m_disposed)
                co_return;
            // The error and the lists are gathered into one change, so the page goes from the
            // unsaved order to the stored one in a single update. A list whose stream has no value
            // yet is left out and stays as the state has it.
            ScopesState::Changes stored{.error = kReorderFailed};
            if (self->m_scopesStream && self->m_scopesStream->value())
                stored.scopes = *self->m_scopesStream->value();
            if (self->m_phasesStream && self->m_phasesStream->value())
                stored.phases = *self->m_phasesStream->value();
            self->setState(self->m_state.copyWith(stored));
        }
    }(QPointer<ScopesNotifier>(this), std::move(write));
}

// Returns a sentence when the move is refused. An empty result covers both an accepted move and an
// index that no longer fits the list, for which nothing is changed.
std::optional<QString> ScopesNotifier::reorderPhases(const QString &scopeId, int oldIndex, int newIndex) {
    if (const auto toast = blockToast())
        return toast;
    const QList<ScopePhase> current = m_state.phasesOf(scopeId);
    if (oldIndex < 0 || oldIndex >= current.size())
        return std::nullopt;
    const QList<ScopePhase> reordered = moved(current, oldIndex, newIndex);

    // The check receives the phases of the whole project in page order, with the moved scope's
    // phases in their new order, because a phase's place counts relative to the phases of other
    // scopes too.
    QList<PhaseRef> proposed;
    for (const ProjectScope &scope : m_state.orderedScopes()) {
        for (const ScopePhase &phase : scope.id() == scopeId ? reordered : m_state.phasesOf(scope.id()))
            proposed.append({.id = phase.id(), .phaseName = phase.name(), .scopeName = scope.name()});
    }
    // A refusal returns before the state is touched, so the page keeps the order it had.
    if (auto refusal = PhaseOrderUsecases::validatePhaseOrder(proposed, m_state.tasks))
        return refusal;

    // Phases of other scopes are kept unchanged and this scope's phases are appended with new sort
    // numbers from 0. Moving the last of P, Q, R to the front gives R 0, P 1, Q 2. The ids are
    // collected in the same order for the write.
    QList<ScopePhase> phases;
    for (const ScopePhase &phase : m_state.phases) {
        if (phase.scopeId() != scopeId)
            phases.append(phase);
    }
    QStringList ids;
    for (qsizetype i = 0; i < reordered.size(); ++i) {
        phases.append(reordered[i].copyWith({.sortOrder = i}));
        ids.append(reordered[i].id());
    }
    // The new order is shown before the write starts, so a dragged row does not jump back while it
    // is being stored. An error from an earlier attempt is removed in the same step.
    setState(m_state.copyWith({.phases = phases, .clearError = true}));
    storeReorder(m_services.scopes->reorderPhases(ids));
    return std::nullopt;
}

// Follows the same steps as reorderPhases, one level up, with the same meaning of the result.
std::optional<QString> ScopesNotifier::reorderScopes(int oldIndex, int newIndex) {
    if (const auto toast = blockToast())
        return toast;
    const QList<ProjectScope> current = m_state.orderedScopes();
    if (oldIndex < 0 || oldIndex >= current.size())
        return std::nullopt;
    const QList<ProjectScope> reordered = moved(current, oldIndex, newIndex);

    QList<PhaseRef> proposed;
    // A scope takes its phases along, so moving it changes where they stand among the project's
    // phases. The order is therefore checked phase by phase, although no phase changes its place
    // inside its scope.
    for (const ProjectScope &scope : reordered) {
        for (const ScopePhase &phase : m_state.phasesOf(scope.id()))
            proposed.append({.id = phase.id(), .phaseName = phase.name(), .scopeName = scope.name()});
    }
    if (auto refusal = PhaseOrderUsecases::validatePhaseOrder(proposed, m_state.tasks))
        return refusal;

    QList<ProjectScope> scopes;
    QStringList ids;
    for (qsizetype i = 0; i < reordered.size(); ++i) {
        scopes.append(reordered[i].copyWith({.sortOrder = i}));
        ids.append(reordered[i].id());
    }
    setState(m_state.copyWith({.scopes = scopes, .clearError = true}));
    storeReorder(m_services.scopes->reorderScopes(ids));
    return std::nullopt;
}

// The mode is one field, so starting to reorder scopes ends reordering phases and the other way
// round. It is view state: nothing is stored and the write block is not asked.
void ScopesNotifier::startScopeReordering() { setState(m_state.copyWith({.reorderMode = RoadmapReorderMode::scopes})); }

void ScopesNotifier::startPhaseReordering() { setState(m_state.copyWith({.reorderMode = RoadmapReorderMode::phases})); }

void ScopesNotifier::finishReordering() { setState(m_state.copyWith({.reorderMode = RoadmapReorderMode::none})); }

void ScopesNotifier::toggleScopeExpanded(const QString &scopeId) {
    // Starts from the resolved set, so the first toggle changes what the page is showing at that
    // moment.
    QSet<QString> ids = m_state.resolvedExpandedScopeIds();
    // remove returns false when the id was not in the set, which means the scope was closed and
    // has to be opened.
    if (!ids.remove(scopeId))
        ids.insert(scopeId);
    setState(m_state.copyWith({.expandedScopeIds = ids}));
    // The page shows the change at once and the save follows. The coroutine holds its own
    // reference to the preferences service and copies of the id and the set, so the save does not
    // depend on this object staying alive. A failed save sets an error but leaves the scope as the
    // user put it.
    [](QPointer<ScopesNotifier> self, std::shared_ptr<ScopeViewPreferencesService> preferences, QString projectId,
       QSet<QString> ids) -> QCoro::Task<void> {
        try {
            auto save = preferences->save(projectId, ScopeViewPreferences{.expandedScopeIds = ids});
            co_await save;
        } catch (...) {
            // A failure after disposal has no one to tell.
            if (self && !self->m_disposed)
                self->setError(AppLogger::describe(std::current_exception()));
        }
    }(QPointer<ScopesNotifier>(this), m_services.preferences, m_projectId, ids);
}

// Without an error there is nothing to change, and the check spares a rebuild of the models and a
// signal.
void ScopesNotifier::clearError() {
    if (m_state.error)
        setState(m_state.copyWith({.clearError = true}));
}

QCoro::Task<std::optional<QString>> ScopesNotifier::addVersion(QString name, std::optional<qint64> buildNumber) {
    if (const auto toast = blockToast())
        co_return toast;
    try {
        auto create = m_services.scopes->createVersion(buildNumber, name, m_projectId);
        co_await create;
    } catch (const VersionAlreadyExistsException &duplicate) {
        // A duplicate is an expected outcome and becomes the sentence for the user. Other
        // exceptions pass on to the caller, which for requestAddVersion means that launch logs
        // them.
        co_return duplicate.message();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ScopesNotifier::saveVersion(ProjectVersion version,
                                                                std::optional<qint64> buildNumber, QString name,
                                                                std::optional<QDateTime> targetDate) {
    if (const auto toast = blockToast())
        co_return toast;
    const QString trimmed = name.trimmed();
    // A blank name or a build number below 1 ends the call without a write and without a sentence.
    // An absent build number is allowed.
    if (trimmed.isEmpty() || (buildNumber && *buildNumber < 1))
        co_return std::nullopt;
    ProjectVersion::Changes changes;
    if (trimmed != version.name().trimmed())
        changes.name = trimmed;
    // A build number changed from 7 to none sets the clear flag and leaves the value empty; from 7
    // to 8 sets the value alone. The target date below works the same way.
    if (buildNumber != version.buildNumber()) {
        changes.buildNumber = buildNumber;
        changes.clearBuildNumber = !buildNumber;
    }
    if (targetDate != version.targetDate()) {
        changes.targetDate = targetDate;
        changes.clearTargetDate = !targetDate;
    }
    if (!changes.name && !changes.buildNumber && !changes.clearBuildNumber && !changes.targetDate &&
        !changes.clearTargetDate)
        co_return std::nullopt;
    auto edit = m_services.scopes->editVersion(version.id(), changes);
    // Editing reports a clash through its result, where creating throws, so the sentence is built
    // here from the trimmed name and the build number that were asked for.
    if (co_await edit == VersionEditResult::duplicate)
        co_return VersionUsecases::duplicateMessage(trimmed, buildNumber);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ScopesNotifier::deleteVersion(QString versionId) {
    // Answered to the caller (the versions page): kept in `error`, it would pop up later on the roadmap.
    if (const auto toast = blockToast())
        co_return toast;
    auto remove = m_services.scopes->deleteVersion(versionId);
    co_await remove;
    co_return std::nullopt;
}

void ScopesNotifier::requestAddScope(const QString &name, const QJSValue &done) {
    // Checked here although addScope checks again: addScope would put the toast into the state's
    // error and return normally, and the callback would then be told that the scope was stored.
    // The other editor requests check first for the same reason.
    if (const auto toast = blockToast()) {
        answer(done, toast);
        return;
    }
    answerWhenStored(QStringLiteral("Adding a scope"), done, [this, name] { return addScope(name); });
}

void ScopesNotifier::requestSaveScope(const QString &scopeId, const QString &openedName,
                                      const QString &openedVersionId, const QString &name,
                                      const QString &defaultVersionId, const QJSValue &done) {
    const auto current = std::find_if(m_state.scopes.cbegin(), m_state.scopes.cend(),
                                      [&](const ProjectScope &s) { return s.id() == scopeId; });
    // The scope may have been removed, by sync for instance, while its editor was open. This is
    // answered before the write block is considered.
    if (current == m_state.scopes.cend()) {
        answer(done, kScopeGone);
        return;
    }
    if (const auto toast = blockToast()) {
        answer(done, toast);
        return;
    }
    // The scope as the editor opened it: only what differs from that is written.
    const ProjectScope opened = current->copyWith({.name = openedName,
                                                   .defaultVersionId = nonEmpty(openedVersionId),
                                                   .clearDefaultVersion = openedVersionId.isEmpty()});
    // Example: the editor opened with "Alpha", sync renamed the scope to "Beta", and the user
    // saves without touching the name. Compared with the opened "Alpha" nothing changed, so "Beta"
    // stays.
    answerWhenStored(QStringLiteral("Saving a scope"), done,
                     [this, opened, name, v = nonEmpty(defaultVersionId)] { return saveScope(opened, name, v); });
}

// Takes no callback: a view-only project shows up in the state's error, and a failed deletion is
// logged.
void ScopesNotifier::requestDeleteScope(const QString &scopeId) {
    launch(QStringLiteral("Deleting a scope"), [this, scopeId] { return deleteScope(scopeId); });
}

void ScopesNotifier::requestAddPhase(const QString &scopeId, const QDateTime &deadline, const QString &name,
                                     const QString &versionId, const QJSValue &done) {
    if (const auto toast = blockToast()) {
        answer(done, toast);
        return;
    }
    // An invalid date and an empty version id are how QML says "none"; both become empty optionals
    // before the coroutine starts.
    answerWhenStored(QStringLiteral("Adding a phase"), done,
                     [this, scopeId, d = validDate(deadline), name, v = nonEmpty(versionId)] {
                         return addPhase(scopeId, d, name, v);
                     });
}

void ScopesNotifier::requestSavePhase(const QString &phaseId, const QString &openedName,
                                      const QString &openedVersionId, const QDateTime &openedDeadline,
                                      const QString &name, const QString &versionId, const QDateTime &deadline,
                                      const QJSValue &done) {
    const auto current = std::find_if(m_state.phases.cbegin(), m_state.phases.cend(),
                                      [&](const ScopePhase &p) { return p.id() == phaseId; });
    if (current == m_state.phases.cend()) {
        answer(done, ScopeUsecases::missingPhaseRefusal());
        return;
    }
    if (const auto toast = blockToast()) {
        answer(done, toast);
        return;
    }
    // The phase as the editor opened it: only what differs from that is written.
    const ScopePhase opened = current->copyWith({.name = openedName,
                                                 .deadline = validDate(openedDeadline),
                                                 .clearDeadline = !openedDeadline.isValid(),
                                                 .versionId = nonEmpty(openedVersionId),
                                                 .clearVersion = openedVersionId.isEmpty()});
    const std::optional<QDateTime> chosen = validDate(deadline);
    // An empty deadline field is passed as a wish to clear; savePhase turns it into a write only
    // if the opened phase had a deadline. With March 5 opened and the field emptied the deadline
    // is cleared, and with March 8 entered the new date is written.
    answerWhenStored(QStringLiteral("Saving a phase"), done, [this, opened, chosen, name, v = nonEmpty(versionId)] {
        return savePhase(opened, !chosen, chosen, name, v);
    });
}

void ScopesNotifier::requestDescribePhaseDeletion(const QString &phaseId, const QJSValue &done) {
    launch(QStringLiteral("Describing a phase deletion"), [this, phaseId, done]() -> QCoro::Task<void> {
        const PhaseDeletion deletion = co_await describePhaseDeletion(phaseId);
        // The callback gets two texts, the refusal, empty when there is none, and the summary. It
        // is copied first because captures are const inside this lambda.
        if (QJSValue callback = done; callback.isCallable())
            callback.call({QJSValue(deletion.refusal.value_or(QString())), QJSValue(deletion.summary)});
    });
}

void ScopesNotifier::requestDeletePhase(const QString &phaseId, const QJSValue &done) {
    launch(QStringLiteral("Deleting a phase"), [this, phaseId, done]() -> QCoro::Task<void> {
        // No block check is needed ahead of this, since deletePhase returns the toast as its
        // result and it reaches the callback like any other refusal.
        answer(done, co_await deletePhase(phaseId));
    });
}

void ScopesNotifier::requestFinishPhase(const QString &phaseId, const QString &versionId, const QJSValue &done) {
    for (const ScopePhase &phase : m_state.phases) {
        if (phase.id() == phaseId) {
            // The lambda keeps a copy of the phase, because a stream delivery can replace the
            // state's list while the finishing is still under way.
            launch(QStringLiteral("Finishing a phase"), [this, phase, v = nonEmpty(versionId), done]() -> QCoro::Task<void> {
                answer(done, co_await finishPhase(phase, v));
            });
            return;
        }
    }
    // Reached when no phase in the state has the id, so the callback is answered in that case too.
    answer(done, ScopeUsecases::missingPhaseRefusal());
}

void ScopesNotifier::requestReopenPhase(const QString &phaseId) {
    launch(QStringLiteral("Reopening a phase"), [this, phaseId] { return reopenPhase(phaseId); });
}

// QML has no optional, so an empty string stands for "no refusal" and other text is the sentence
// to show. The answer comes back directly, before the write has ended.
QString ScopesNotifier::requestReorderPhases(const QString &scopeId, int oldIndex, int newIndex) {
    return reorderPhases(scopeId, oldIndex, newIndex).value_or(QString());
}

QString ScopesNotifier::requestReorderScopes(int oldIndex, int newIndex) {
    return reorderScopes(oldIndex, newIndex).value_or(QString());
}

void ScopesNotifier::requestAddVersion(const QString &name, const QVariant &buildNumber, const QJSValue &done) {
    // Null and undefined from QML both mean that no build number was given; anything else is
    // converted to a whole number.
    const std::optional<qint64> build =
        buildNumber.isNull() || !buildNumber.isValid() ? std::nullopt : std::optional(buildNumber.toLongLong());
    launch(QStringLiteral("Adding a version"), [this, name, build, done]() -> QCoro::Task<void> {
        answer(done, co_await addVersion(name, build));
    });
}

void ScopesNotifier::requestDeleteVersion(const QString &versionId, const QJSValue &done) {
    launch(QStringLiteral("Deleting a version"), [this, versionId, done]() -> QCoro::Task<void> {
        answer(done, co_await deleteVersion(versionId));
    });
}

QVariantMap ScopesNotifier::versionUsageOf(const QString &versionId) const {
    const VersionUsage usage = versionUsage(versionId);
    return {{QStringLiteral("phases"), usage.phases},
            {QStringLiteral("released"), usage.released},
            {QStringLiteral("scopes"), usage.scopes}};
}

QString ScopesNotifier::reorderModeName() const { return enumName(m_state.reorderMode); }

// Rebuilds the rows from the whole state on each change, whichever part changed. The tasks are
// converted once here and shared by the progress counts of all phases and scopes.
void ScopesNotifier::refreshModels() {
    const QList<RoadmapTask> tasks = roadmapTasksOf(m_state.tasks);
    QList<KeyedListModel::Row> scopeRows;
    for (const ProjectScope &scope : m_state.orderedScopes()) {
        const QList<ScopePhase> phases = m_state.phasesOf(scope.id());
        // A reference into the map: a scope seen for the first time gets a null entry, and the
        // assignment below fills it. Later refreshes find the same model again, so a view showing
        // a scope's phases keeps its model and receives new rows.
        KeyedListModel *&phaseModel = m_phaseModels[scope.id()];
        if (!phaseModel) {
            phaseModel = new KeyedListModel(kPhaseRoles, this);
            // The model reaches QML through a role, so it is marked as owned by C++ and the
            // engine's garbage collector leaves it alone.
            QQmlEngine::setObjectOwnership(phaseModel, QQmlEngine::CppOwnership);
        }
        QList<KeyedListModel::Row> phaseRows;
        for (const ScopePhase &phase : phases) {
            const std::optional<ProjectVersion> ships = m_state.versionOf(phase);
            const PhaseProgress progress = ScopeUsecases::progressOf(phase.id(), tasks);
            // versionId is what the phase itself holds, while the two ships fields and the
            // released mark come from versionOf. Without such a version the ships fields are null
            // and released is false.
            phaseRows.append({phase.id(),
                              {phase.id(), phase.scopeId(), phase.name(), orNull(phase.goal()), enumName(phase.status()),
                               orNull(phase.deadline()), orNull(phase.finishedAt()), orNull(phase.versionId()),
                               ships ? QVariant(ships->id()) : QVariant(), ships ? QVariant(ships->name()) : QVariant(),
                               ships && ships->isReleased(), progress.done, progress.total}});
        }
        phaseModel->setRows(phaseRows);
        const PhaseProgress progress = ScopeUsecases::progressOfScope(phases, tasks);
        scopeRows.append({scope.id(),
                          {scope.id(), scope.name(), enumName(scope.status()), orNull(scope.defaultVersionId()),
                           m_state.isScopeExpanded(scope.id()), qint64(phases.size()), progress.done, progress.total,
                           QVariant::fromValue<QObject *>(phaseModel)}});
    }
    m_scopeModel.setRows(scopeRows);
    // A scope's phase list goes once its row has gone from the scope list.
    for (auto it = m_phaseModels.begin(); it != m_phaseModels.end();) {
        if (std::none_of(m_scopeModel.rows().begin(), m_scopeModel.rows().end(),
                         [&](const KeyedListModel::Row &r) { return r.key == it.key(); })) {
            // deleteLater waits for the event loop, so a view that still refers to the list during
            // this update does not hold a deleted object. erase returns the next entry, which is
            // why the loop advances by hand in the other branch.
            it.value()->deleteLater();
            it = m_phaseModels.erase(it);
        } else {
            ++it;
        }
    }

    // The version rows keep the order of the state, while the choices below are sorted newest
    // first for picking. Each choice is a single map with id and label.
    QList<KeyedListModel::Row> versionRows;
    for (const ProjectVersion &version : m_state.versions) {
        versionRows.append({version.id(),
                            {version.id(), version.name(), orNull(version.buildNumber()), version.displayName(),
                             orNull(version.targetDate()), orNull(version.releasedAt()), version.isReleased(),
                             version.releaseUrl().has_value()}});
    }
    m_versionModel.setRows(versionRows);
    QList<KeyedListModel::Row> choices;
    for (const ProjectVersion &version : VersionUsecases::newestFirst(m_state.versions))
        choices.append({version.id(),
                        {QVariantMap{{QStringLiteral("versionId"), version.id()},
                                     {QStringLiteral("label"), version.displayName()}}}});
    m_versionChoiceModel.setRows(std::move(choices));
}

// Gives QML the shared notifier of a project. The result is null when there is no container, the
// id is empty or creating the notifier throws; each case is logged, and callers have to expect
// null.
ScopesNotifier *ScopesNotifiers::of(const QString &projectId) const {
    ProviderContainer *container = installedContainer(m_engine);
    if (!container || projectId.isEmpty()) {
        AppLogger::warn(QStringLiteral("No roadmap state for project \"") + projectId + u'"');
        return nullptr;
    }
    try {
        ScopesNotifier *notifier = container->get(scopesNotifierProvider, projectId).get();
        // The notifier is held by the container and has no QObject parent, so without this mark
        // the QML engine could take it over when it is returned from a call and delete it while
        // the container still uses it.
        QQmlEngine::setObjectOwnership(notifier, QQmlEngine::CppOwnership);
        return notifier;
    } catch (...) {
        AppLogger::warn(QStringLiteral("The roadmap state could not start: ") + AppLogger::describe(std::current_exception()));
        return nullptr;
    }
}

} // namespace tovrin

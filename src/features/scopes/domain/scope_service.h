#pragma once

#include "features/scopes/domain/release_note_usecases.h"
#include "features/scopes/domain/scope_repository.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tovrin {

// A call argument out of its range; names the argument and keeps the value it was given.
class RoadmapArgumentError : public std::invalid_argument {
public:
    RoadmapArgumentError(QString name, QString message, qint64 value)
        : std::invalid_argument((name + QStringLiteral(": ") + message).toStdString()), m_name(std::move(name)),
          m_message(std::move(message)), m_value(value) {}

    const QString &name() const { return m_name; }
    const QString &message() const { return m_message; }
    qint64 value() const { return m_value; }

private:
    QString m_name;
    QString m_message;
    qint64 m_value;
};

// What deleting a phase would do: a refusal, or nothing when it may go, and what happens to its tasks.
struct PhaseDeletion {
    std::optional<QString> refusal{};
    QString summary{};

    bool operator==(const PhaseDeletion &) const = default;
};

// The outcome of an editor's save of a version.

// Ids, times and rules over the roadmap store. Checks no access rights: its callers ask the
// project's write block first. Store failures reach the caller unchanged.
class ScopeService {
public:
    using IdSource = std::function<QString()>;
    using Clock = std::function<QDateTime()>;

    // Without an id source, fresh random UUIDs; without a clock, the current local time.
    explicit ScopeService(std::shared_ptr<ScopeRepository> repository, IdSource newId = {}, Clock now = {});
    ~ScopeService();

    const std::shared_ptr<ScopeRepository> &repository() const { return m_repository; }

    RoadmapStream<ProjectScope> watchScopes(const QString &projectId) { return m_repository->watchScopes(projectId); }
    RoadmapStream<ScopePhase> watchPhases(const QString &projectId) { return m_repository->watchPhases(projectId); }
    RoadmapStream<ProjectVersion> watchVersions(const QString &projectId) {
        return m_repository->watchVersions(projectId);
    }

    // A planned scope at the end of the project's roadmap, its name trimmed.
    QCoro::Task<ProjectScope> createScope(QString name, QString projectId);
    // An editor's save: writes only the changed fields (and the update time) onto the row as it
    // is now, so a change that sync brought meanwhile stays. False when the scope is gone.
    QCoro::Task<bool> editScope(QString scopeId, ProjectScope::Changes changes);
    QCoro::Task<void> deleteScope(QString scopeId);

    // A planned phase at the end of its scope; a blank name becomes "Phase n". A scope that no
    // longer exists makes the save fail with MissingScopeError (logged), and nothing is written.
    QCoro::Task<ScopePhase> createPhase(std::optional<QDateTime> deadline, QString name, QString scopeId,
                                        std::optional<QString> versionId);
    QCoro::Task<bool> editPhase(QString phaseId, ScopePhase::Changes changes);
    QCoro::Task<PhaseDeletion> describePhaseDeletion(QString phaseId);
    // The refusal, or nothing when the phase was deleted (its tasks stay, without a phase).
    QCoro::Task<std::optional<QString>> deletePhase(QString phaseId);
    // The refusal, or nothing when finished. Without a version the phase keeps its own; no task changes.
    QCoro::Task<std::optional<QString>> finishPhase(QString phaseId, std::optional<QString> versionId);
    // Active again, without a finish time, keeping its version. A missing phase is ignored.
    QCoro::Task<void> reopenPhase(QString phaseId);

    QCoro::Task<void> reorderScopes(QStringList scopeIds);
    QCoro::Task<void> reorderPhases(QStringList phaseIds);

    // A planned version at the end of the project's versions. Throws RoadmapArgumentError for a
    // build number below 1 and VersionAlreadyExistsException for a duplicate name and build.
    QCoro::Task<ProjectVersion> createVersion(std::optional<qint64> buildNumber, QString name, QString projectId);
    // An editor's save: only the changed fields. The duplicate test runs only when the name or
    // the build number changes, against the project's versions as they are now.
    QCoro::Task<VersionEditResult> editVersion(QString versionId, ProjectVersion::Changes changes);
    QCoro::Task<void> deleteVersion(QString versionId);

    // Adds an entry for every done task that ships in the version and is not listed yet; gives
    // the number added. Runs for one version never overlap: a second run waits for the first
    // and then sees its entries.
    QCoro::Task<qint64> draftNotes(QList<ScopePhase> phases, QList<ProjectScope> scopes,
                                   QHash<QString, QStringList> tagNamesByTask, QList<RoadmapTask> tasks,
                                   ProjectVersion version);
    // The user's wording, trimmed, marked edited. An entry deleted meanwhile stays deleted.
    QCoro::Task<void> editNote(ReleaseNote note, QString summary);
    QCoro::Task<void> deleteNote(QString noteId);

private:
    // One lane per version: at most one drafting run inside, the others queued in order.
    struct DraftLane {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiting;
    };
    struct DraftTurn {
        std::shared_ptr<DraftLane> lane;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter) { lane->waiting.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    DraftTurn draftTurn(const QString &versionId);
    void endDraftTurn(const QString &versionId);

    std::shared_ptr<ScopeRepository> m_repository;
    IdSource m_newId;
    Clock m_now;
    QHash<QString, std::shared_ptr<DraftLane>> m_draftLanes;
    // Queued hand-overs check it, so none resumes a run after the service is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tovrin

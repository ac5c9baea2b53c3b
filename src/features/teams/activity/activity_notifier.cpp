/*
 * Loads one project's activity and turns it into rows for QML. load reads tasks, phases, versions
 * and commit links one after another through the injected functions, lets
 * ActivityUsecases::compose merge them, and passes the result to setState, which rebuilds the row
 * model before it announces the change. A generation counter and a guarded self pointer keep a
 * superseded load, or one that outlives its notifier, from writing state. The provider at the end
 * connects those functions to the task service and the scope and repo repositories.
 */
#include "features/teams/activity/activity_notifier.h"

#include "core/utils/app_logger.h"
#include "core/utils/formatters.h"
#include "features/repos/repos_providers.h"
#include "features/scopes/scope_providers.h"
#include "features/tasks/task_providers.h"
#include "features/teams/presentation/team_steps.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace tovrin {
namespace {

// These names are both the "kind" role that QML reads and the first part of each row key, so
// renaming one affects both. They are separate from the display labels of
// ActivityUsecases::kindLabel.
QString kindName(ActivityKind kind) {
    switch (kind) {
    case ActivityKind::taskClosed: return QStringLiteral("taskClosed");
    case ActivityKind::commitEvidence: return QStringLiteral("commitEvidence");
    case ActivityKind::phaseFinished: return QStringLiteral("phaseFinished");
    case ActivityKind::versionReleased: break;
    }
    return QStringLiteral("versionReleased");
}

// The first value the links stream delivers; a failed first run fails the read.
QCoro::Task<QList<CommitLink>> firstLinks(std::shared_ptr<RepoConnectionRepository> store) {
    const RepoStream<QList<CommitLink>> stream = store->watchLinks();
    // A stream that already holds a value skips the wait. Otherwise the loop below sleeps on
    // changed until a value or a failure is there.
    if (!stream->value()) {
        QString failure;
        bool failed = false;
        // Context object for the connection below: the lambda writes to locals by reference, and
        // destroying guard at the end of this block disconnects it. It is declared after failure
        // and failed, so it goes before they do.
        QObject guard;
        QObject::connect(stream.get(), &db::QueryStreamBase::failed, &guard, [&](const QString &message) {
            failure = message;
            failed = true;
            // The coroutine waits only for changed, so a failure has to raise that signal too;
            // without it the loop would never wake to see that failed is set.
            Q_EMIT stream->changed();
        });
        while (!stream->value() && !failed) {
            auto delivered = qCoro(stream.get(), &db::QueryStreamBase::changed);
            co_await delivered;
        }
        if (failed)
            throw std::runtime_error(failure.toStdString());
    }
    co_return *stream->value();
}

} // namespace

ActivityNotifier::ActivityNotifier(QString projectId, Dependencies deps, QObject *parent)
    : QObject(parent), m_projectId(std::move(projectId)), m_deps(std::move(deps)),
      m_rows(new KeyedListModel({"kind", "eventTitle", "eventSubtitle"}, this)) {}

void ActivityNotifier::setState(ActivityState state) {
    // An equal state leaves the rows untouched and emits nothing. On the very first load the
    // default state is already loading with no events, so load's opening call ends here.
    if (state == m_state)
        return;
    m_state = std::move(state);
    QList<KeyedListModel::Row> rows;
    QHash<QString, int> seen;
    const QDateTime now = m_deps.now();
    for (const ActivityEvent &e : m_state.events) {
        // Events carry no id: kind, time and title make one, numbered when they repeat.
        QString key = kindName(e.kind) + u'|' + QString::number(e.time.toSecsSinceEpoch()) + u'|' + e.title;
        // The count is kept under the unnumbered key, before a suffix is added. Three events with
        // the same kind, second and title therefore get key, key#1 and key#2, which keeps row keys
        // distinct within the list.
        const int n = seen[key]++;
        if (n > 0)
            key += u'#' + QString::number(n);
        // The subtitle is the label, the detail if there is one, and the relative day. A commit
        // may read "Commit · abc1234 closed KEY-1 · Author · " followed by the day; a finished
        // phase has no detail and goes straight from label to day.
        QStringList parts{ActivityUsecases::kindLabel(e.kind)};
        if (e.detail)
            parts.append(*e.detail);
        parts.append(Formatters::relativeDay(e.time, now));
        rows.append({key, {kindName(e.kind), e.title, parts.join(QStringLiteral(" · "))}});
    }
    // Rows are replaced before the signal, so a handler of stateChanged already sees the list that
    // matches the new state.
    m_rows->setRows(rows);
    emit stateChanged();
}

QCoro::Task<> ActivityNotifier::load() {
    // The notifier can be destroyed while a read is suspended. Each co_await is therefore followed
    // by a check of self before another member is touched.
    QPointer<ActivityNotifier> self(this);
    // If a second load starts while the first is waiting, the counter goes from 1 to 2; the first
    // still finishes its reads, then finds 1 != 2 and drops its result.
    const quint64 generation = ++m_generation;
    // Starting from a copy of the current state keeps the earlier events in the list while the
    // reload runs.
    ActivityState loading = m_state;
    loading.loading = true;
    loading.error.reset();
    setState(loading);
    try {
        auto readingTasks = m_deps.tasks(m_projectId);
        const QList<Task> tasks = co_await readingTasks;
        if (!self)
            co_return;
        auto readingPhases = m_deps.phases(m_projectId);
        const QList<ScopePhase> phases = co_await readingPhases;
        if (!self)
            co_return;
        auto readingVersions = m_deps.versions(m_projectId);
        const QList<ProjectVersion> versions = co_await readingVersions;
        if (!self)
            co_return;
        auto readingLinks = m_deps.links();
        const QList<CommitLink> links = co_await readingLinks;
        if (!self || generation != m_generation)
            co_return;
        // The links are read without a project id. This map holds only this project's tasks, and
        // compose uses it to leave out links to other tasks.
        QHash<QString, QString> titles;
        for (const Task &t : tasks)
            titles.insert(t.id(), t.title());
        setState(ActivityState{false, ActivityUsecases::compose(links, phases, titles, tasks, versions), std::nullopt});
    } catch (...) {
        // Logging comes before the checks and uses no member, so a failure is recorded even if the
        // notifier is gone or a newer load has taken over.
        AppLogger::warn(QStringLiteral("Project activity not read: ") + AppLogger::describe(std::current_exception()));
        if (!self || generation != m_generation)
            co_return;
        // Events from the last successful load stay in place; only the loading flag and the error
        // change.
        ActivityState failed = m_state;
        failed.loading = false;
        failed.error = kLoadFailed;
        setState(failed);
    }
}

void ActivityNotifier::startLoad() { launchTeamStep(load(), QStringLiteral("Loading the activity")); }

const ProviderFamily<QString, ActivityNotifier> activityProvider{
    QStringLiteral("activityProvider"), [](ProviderContainer &c, const QString &projectId) {
        ActivityNotifier::Dependencies deps;
        // Weak pointers keep the notifier from extending the life of the service and repositories.
        // If one has expired, its function yields an empty list, which load treats as no data and
        // not as an error. While a read runs, the locked pointer s keeps the source alive.
        std::weak_ptr<TaskService> tasks = c.get(taskServiceProvider);
        std::weak_ptr<ScopeRepository> scopes = c.get(scopeRepositoryProvider);
        std::weak_ptr<RepoConnectionRepository> links = c.get(repoConnectionRepositoryProvider);
        deps.tasks = [tasks](QString id) -> QCoro::Task<QList<Task>> {
            const auto s = tasks.lock();
            if (!s)
                co_return QList<Task>{};
            auto reading = s->fetchByProject(std::move(id));
            co_return co_await reading;
        };
        deps.phases = [scopes](QString id) -> QCoro::Task<QList<ScopePhase>> {
            const auto s = scopes.lock();
            if (!s)
                co_return QList<ScopePhase>{};
            auto reading = s->fetchPhases(std::move(id));
            co_return co_await reading;
        };
        deps.versions = [scopes](QString id) -> QCoro::Task<QList<ProjectVersion>> {
            const auto s = scopes.lock();
            if (!s)
                co_return QList<ProjectVersion>{};
            auto reading = s->fetchVersions(std::move(id));
            co_return co_await reading;
        };
        deps.links = [links]() -> QCoro::Task<QList<CommitLink>> {
            const auto s = links.lock();
            if (!s)
                co_return QList<CommitLink>{};
            auto reading = firstLinks(s);
            co_return co_await reading;
        };
        return std::make_shared<ActivityNotifier>(projectId, std::move(deps));
    }};

} // namespace tovrin

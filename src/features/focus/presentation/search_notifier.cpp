/*
 * Answers a typed query with the projects and tasks that match it. A non-blank search stores the
 * query as loading and starts a coroutine, which awaits the projects, then the task candidates,
 * filters both and stores the outcome. The query held in the state also tells whether a search is
 * still current: a coroutine whose text no longer equals it drops its results. Every state change
 * goes through setState, which keeps the two list models in step with the state.
 */
#include "search_notifier.h"

#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "features/focus/domain/search_usecases.h"
#include "features/projects/domain/services/project_service.h"
#include "features/projects/project_providers.h"
#include "features/tasks/domain/task_service.h"
#include "features/tasks/task_providers.h"

#include <QPointer>
#include <QQmlEngine>

namespace tovrin {

// The role names must stay in the order in which setState lists the values of a row, as the model
// pairs them by position.
SearchNotifier::SearchNotifier(std::shared_ptr<ProjectService> projects, std::shared_ptr<TaskService> tasks,
                               QObject *parent)
    : QObject(parent), m_projectService(std::move(projects)), m_taskService(std::move(tasks)),
      m_projects({QByteArrayLiteral("projectId"), QByteArrayLiteral("name"), QByteArrayLiteral("key")}),
      m_tasks({QByteArrayLiteral("taskId"), QByteArrayLiteral("projectId"), QByteArrayLiteral("title"),
               QByteArrayLiteral("key"), QByteArrayLiteral("done")}) {}

SearchNotifier *SearchNotifier::create(QQmlEngine *engine, QJSEngine *) { return singletonFromContainer(engine, searchNotifierProvider); }

// Requires a finished search, so one that is still loading or has failed is not reported as a
// search without matches.
QString SearchNotifier::noMatchText() const {
    if (!m_state.hasQuery() || !m_state.isEmpty() || m_state.load != LoadState::Ready)
        return {};
    return QStringLiteral("Nothing matches \"") + m_state.query + u'"';
}

void SearchNotifier::setState(SearchState state) {
    m_state = std::move(state);
    QList<KeyedListModel::Row> projectRows;
    for (const Project &p : m_state.projects)
        projectRows.append({p.id(), {p.id(), p.name(), p.key()}});
    // Both models are filled before stateChanged is emitted, so a handler finds rows and state in
    // agreement.
    m_projects.setRows(std::move(projectRows));
    QList<KeyedListModel::Row> taskRows;
    for (const Task &t : m_state.tasks)
        taskRows.append({t.id(), {t.id(), t.projectId(), t.title(), t.key(), t.isDone()}});
    m_tasks.setRows(std::move(taskRows));
    emit stateChanged();
}

void SearchNotifier::search(const QString &text) {
    SearchState next = m_state;
    next.query = text;
    if (!next.hasQuery()) {
        // A blank query needs no reading and is ready at once. Storing it also makes a search
        // still under way outdated.
        setState(SearchState{text, {}, {}, LoadState::Ready});
        emit searched();
        return;
    }
    // The rows of the previous query stay in the copied state, so they remain visible until the
    // new results replace them.
    next.load = LoadState::Loading;
    setState(std::move(next));
    run(text);
}

QCoro::Task<> SearchNotifier::run(QString text) {
    // The notifier may be destroyed while the coroutine is suspended, so self is checked after
    // each await before a member is touched.
    QPointer<SearchNotifier> self(this);
    try {
        auto projectsJob = m_projectService->fetchAll();
        const QList<Project> projects = co_await projectsJob;
        if (!self)
            co_return;
        auto tasksJob = m_taskService->search(text);
        const QList<Task> candidates = co_await tasksJob;
        // If "a" is followed by "ab" before this point, the search for "a" finds "ab" in the state
        // and leaves without storing anything.
        if (!self || m_state.query != text)
            co_return;
        SearchState next = m_state;
        next.projects.clear();
        for (const Project &p : projects)
            if (SearchUsecases::matchesProject(p, text))
                next.projects.append(p);
        // The service's candidates pass the same kind of match test as the projects before they
        // are ranked.
        QList<Task> matching;
        for (const Task &t : candidates)
            if (SearchUsecases::matchesTask(t, text))
                matching.append(t);
        next.tasks = SearchUsecases::rankTasks(matching, text);
        next.load = LoadState::Ready;
        setState(std::move(next));
        emit searched();
    } catch (...) {
        AppLogger::warn(QStringLiteral("Search failed: ") + AppLogger::describe(std::current_exception()));
        // A failure of an outdated search is only logged. A current one clears the old rows, so
        // they are not taken for matches of the failed query.
        if (self && m_state.query == text) {
            SearchState next = m_state;
            next.projects.clear();
            next.tasks.clear();
            next.load = LoadState::Failed;
            setState(std::move(next));
        }
    }
}

const Provider<SearchNotifier> searchNotifierProvider{
    QStringLiteral("searchNotifierProvider"), [](ProviderContainer &c) {
        return std::make_shared<SearchNotifier>(c.get(projectServiceProvider), c.get(taskServiceProvider));
    }};

} // namespace tovrin

#pragma once

#include "core/widgets/load_state.h"
#include "core/providers/provider_container.h"
#include "features/projects/domain/project.h"
#include "features/tasks/domain/task.h"
#include "core/models/keyed_list_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

class ProjectService;
class TaskService;

// The query as typed and the projects and tasks that match it.
struct SearchState {
    QString query;
    QList<Project> projects;
    QList<Task> tasks;
    // The search of `query`: running, done, or failed to read.
    LoadState::Value load = LoadState::Ready;

    bool hasQuery() const { return !query.trimmed().isEmpty(); }
    bool isEmpty() const { return projects.isEmpty() && tasks.isEmpty(); }
};

// One search over all projects and tasks, for the search sheet. QML reads it as the singleton
// `SearchNotifier`.
class SearchNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString query READ query NOTIFY stateChanged)
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY stateChanged)
    // "Nothing matches "…"" when a query found nothing, else empty.
    Q_PROPERTY(QString noMatchText READ noMatchText NOTIFY stateChanged)
    // A LoadState value: a search that could not read is not "Nothing matches".
    Q_PROPERTY(int loadState READ loadState NOTIFY stateChanged)
    // projectId, name, key.
    Q_PROPERTY(tovrin::KeyedListModel *projects READ projectsModel CONSTANT)
    // taskId, projectId, title, key, done.
    Q_PROPERTY(tovrin::KeyedListModel *tasks READ tasksModel CONSTANT)
public:
    SearchNotifier(std::shared_ptr<ProjectService> projects, std::shared_ptr<TaskService> tasks,
                   QObject *parent = nullptr);

    static SearchNotifier *create(QQmlEngine *engine, QJSEngine *);

    const SearchState &state() const { return m_state; }

    // Runs on every change of the field; only the search whose query is still current stores
    // its results.
    Q_INVOKABLE void search(const QString &text);

    QString query() const { return m_state.query; }
    bool hasQuery() const { return m_state.hasQuery(); }
    QString noMatchText() const;
    int loadState() const { return m_state.load; }
    // Runs the current search again.
    Q_INVOKABLE void retry() { search(m_state.query); }
    KeyedListModel *projectsModel() { return &m_projects; }
    KeyedListModel *tasksModel() { return &m_tasks; }

signals:
    void stateChanged();
    // A search finished and stored its results (tests await it).
    void searched();

private:
    void setState(SearchState state);
    QCoro::Task<> run(QString text);

    std::shared_ptr<ProjectService> m_projectService;
    std::shared_ptr<TaskService> m_taskService;
    SearchState m_state;
    KeyedListModel m_projects;
    KeyedListModel m_tasks;
};

extern const Provider<SearchNotifier> searchNotifierProvider;

} // namespace tovrin

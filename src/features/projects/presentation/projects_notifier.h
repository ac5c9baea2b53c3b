#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/wall_clock_ticker.h"
#include "core/utils/toast_sink.h"
#include "features/projects/domain/services/project_service.h"
#include "features/focus/domain/focus_service.h"
#include "features/tasks/domain/task_service.h"
#include "core/models/keyed_list_model.h"
#include "core/widgets/load_state.h"
#include "projects_state.h"

#include <QJSValue>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

// The one state holder of the projects list. It follows all projects, all tasks, all focus
// sessions, every project's tags and the tag catalog, keeps a ProjectsState, and carries out the
// project and catalog operations through the project service. QML reads it as the singleton
// `ProjectsNotifier`; its lists are KeyedListModels that change row by row.
class ProjectsNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "loading", "ready", "empty" or "error".
    Q_PROPERTY(QString status READ statusName NOTIFY stateChanged)
    // Whether the projects with their tasks and sessions (counts, health) are read (a LoadState value).
    Q_PROPERTY(int loadState READ loadState NOTIFY stateChanged)
    // Each part on its own (LoadState values): the projects; their task counts (tasks); their
    // health (tasks and focus sessions); their tags and the tag catalog. A part that failed shows
    // no number or empty text; the rest stays shown.
    Q_PROPERTY(int listLoad READ listLoad NOTIFY stateChanged)
    Q_PROPERTY(int countsLoad READ countsLoad NOTIFY stateChanged)
    Q_PROPERTY(int healthLoad READ healthLoad NOTIFY stateChanged)
    Q_PROPERTY(int tagsLoad READ tagsLoad NOTIFY stateChanged)
    // What of the projects' details could not be read, as a sentence ("Focus sessions could not
    // be read"); empty while nothing failed. `countsFailure` leaves the tags out.
    Q_PROPERTY(QString detailsFailure READ detailsFailure NOTIFY stateChanged)
    Q_PROPERTY(QString countsFailure READ countsFailure NOTIFY stateChanged)
    Q_PROPERTY(bool hasProjects READ hasProjects NOTIFY stateChanged)
    Q_PROPERTY(bool isReordering READ isReordering NOTIFY stateChanged)
    // "" for all statuses, else the status name.
    Q_PROPERTY(QString filter READ filterName NOTIFY stateChanged)
    Q_PROPERTY(bool tagFilterEmpty READ tagFilterEmpty NOTIFY stateChanged)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY stateChanged)
    Q_PROPERTY(bool isOverWipCap READ isOverWipCap NOTIFY stateChanged)
    Q_PROPERTY(int wipCap READ wipCap CONSTANT)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    // The working list as rows: a header per status group that has projects, then its cards,
    // `columns` to a row. Rows are keyed by their cards' ids, so only rows that change are redrawn.
    Q_PROPERTY(tovrin::KeyedListModel *projectRows READ projectRows CONSTANT)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    // All active projects, for reorder mode.
    Q_PROPERTY(tovrin::KeyedListModel *reorderProjects READ reorderProjects CONSTANT)
    // The tags offered by the tag filter, each with its selection.
    Q_PROPERTY(tovrin::KeyedListModel *tagChoices READ tagChoices CONSTANT)
    // The catalog with each entry's usage.
    Q_PROPERTY(tovrin::KeyedListModel *tagCatalog READ tagCatalog CONSTANT)

public:
    using WriteRefusal = std::function<std::optional<QString>(const QString &projectId)>;

    static inline const QString kDuplicateKey =
        QStringLiteral("Another project was given the same key at that moment. Try creating it again.");
    static inline const QString kProjectGone = QStringLiteral("This project has been deleted.");
    static inline const QString kTagGone = QStringLiteral("This tag has been deleted.");
    static inline const QString kCreateFailed = QStringLiteral("The project could not be created.");
    static inline const QString kChangeFailed = QStringLiteral("The change could not be saved.");

    ProjectsNotifier(std::shared_ptr<ProjectService> projects, std::shared_ptr<TaskService> tasks,
                     std::shared_ptr<FocusService> focus, std::shared_ptr<ToastSink> toasts,
                     WriteRefusal writeRefusal = {}, ProjectClock clock = {}, QObject *parent = nullptr);
    ~ProjectsNotifier() override;

    // Subscribes to the five sources; until then the state is the initial one.
    void build();
    // After the projects could not be read: subscribes to every source again.
    Q_INVOKABLE void retry();
    const ProjectsState &state() const { return m_state; }

    // One delivery of each source (build() connects them to the streams).
    void onProjects(const QList<Project> &projects);
    void onTasks(const QList<Task> &tasks);
    void onSessions(const QList<WorkSession> &sessions);
    void onProjectTags(const ProjectTagsByProject &tags);
    void onTagCatalog(const QList<ProjectTag> &catalog);
    // Health counts days since the last activity: worked out again each hour the ticker turns,
    // so a screen left open does not keep yesterday's marks.
    void follow(WallClockTicker &ticker);

    // The container's notifier for QML code of `engine` (see installContainer).
    static ProjectsNotifier *create(QQmlEngine *engine, QJSEngine *);

    QString statusName() const;
    int loadState() const { return m_load.value(); }
    int listLoad() const { return m_listLoad.value(); }
    int countsLoad() const { return m_countsLoad.value(); }
    int healthLoad() const { return LoadState::combine({m_countsLoad.value(), m_sessionsLoad.value()}); }
    int tagsLoad() const { return m_tagsLoad.value(); }
    QString detailsFailure() const { return failureOf(true); }
    QString countsFailure() const { return failureOf(false); }
    bool hasProjects() const { return !m_state.projects.isEmpty(); }
    bool isReordering() const { return m_state.isReordering; }
    QString filterName() const;
    bool tagFilterEmpty() const { return m_state.tagFilter.isEmpty(); }
    int activeCount() const { return int(m_state.active().size()); }
    bool isOverWipCap() const { return m_state.isOverWipCap(); }
    int wipCap() const { return m_state.wipCap; }
    QString errorText() const { return m_state.error.value_or(QString()); }
    KeyedListModel *projectRows() { return &m_rowsModel; }
    int columns() const { return m_columns; }
    void setColumns(int columns);
    // The card of a project in the working list as {role: value}; empty when it is not shown.
    QVariantMap shownCard(const QString &projectId) const;
    KeyedListModel *reorderProjects() { return &m_reorderModel; }
    KeyedListModel *tagChoices() { return &m_tagChoiceModel; }
    KeyedListModel *tagCatalog() { return &m_catalogModel; }

    // Failures land in `error` (a sentence); true when the project and its tags were stored.
    QCoro::Task<bool> createProject(QColor color, QString description, QString name, QStringList tags);
    // Writes only what differs from `opened`, the project as the editor first showed it, and
    // the tags added to or removed from `openedTags`. Throws ProjectStateError when the project
    // is gone or may only be viewed.
    QCoro::Task<void> editProject(QColor color, QString description, QString name, Project opened,
                                  QStringList openedTags, QStringList tags);
    QCoro::Task<void> setStatus(QString projectId, ProjectStatus status);
    QCoro::Task<void> activate(QString projectId) { return setStatus(std::move(projectId), ProjectStatus::active); }
    QCoro::Task<void> park(QString projectId) { return setStatus(std::move(projectId), ProjectStatus::parked); }
    QCoro::Task<void> archive(QString projectId) { return setStatus(std::move(projectId), ProjectStatus::archived); }
    QCoro::Task<void> deleteProject(QString projectId);
    QCoro::Task<void> reorderActive(int oldIndex, int newIndex);
    void setFilter(std::optional<ProjectStatus> filter);
    QCoro::Task<std::optional<ProjectTag>> createTag(QString name);
    QCoro::Task<bool> renameTag(ProjectTag tag, QString newName);
    QCoro::Task<void> deleteTag(QString tagId);
    QCoro::Task<void> reorderTags(int oldIndex, int newIndex);

    // For QML. Operations that can fail show an error toast and leave the state as it was;
    // `done`, when given, is called when the operation has finished.
    Q_INVOKABLE void setFilter(const QString &statusName);
    Q_INVOKABLE void toggleTagFilter(const QString &name);
    Q_INVOKABLE void clearTagFilter();
    Q_INVOKABLE void startReordering();
    Q_INVOKABLE void finishReordering();
    Q_INVOKABLE void moveActive(int oldIndex, int newIndex);
    Q_INVOKABLE void changeStatus(const QString &projectId, const QString &statusName);
    Q_INVOKABLE void removeProject(const QString &projectId);
    // `done(entryOrNull, refusal)`: the entry's name and "", or null and the refusal of the
    // name ("" when it was not the name that failed).
    Q_INVOKABLE void addTag(const QString &name, const QJSValue &done = QJSValue());
    Q_INVOKABLE void renameTagById(const QString &tagId, const QString &newName);
    Q_INVOKABLE void removeTag(const QString &tagId);
    Q_INVOKABLE void moveTag(int oldIndex, int newIndex);
    Q_INVOKABLE int usageCount(const QString &tagName) const { return m_state.usageCount(tagName); }
    // {id, key, name, status} of a project, or an empty map.
    Q_INVOKABLE QVariantMap project(const QString &projectId) const;
    // False when the user may only view the project.
    Q_INVOKABLE bool canWrite(const QString &projectId) const;
    // The refusal of a change to the project (view-only, or the access ended); "" when it may
    // be changed.
    Q_INVOKABLE QString writeRefusal(const QString &projectId) const;
    // Why Delete is locked for the project (view-only, or shared and not the user's); "" when
    // it is not.
    Q_INVOKABLE QString deleteRefusal(const QString &projectId) const;

signals:
    void stateChanged();
    void columnsChanged();

private:
    void setState(ProjectsState state);
    void updateHealth(ProjectsState &state) const;
    void refreshModels();
    void refuseIfReadOnly(const QString &projectId) const;
    // The refusal of a tag name, also kept as `error`; nothing for a name that may be stored.
    std::optional<QString> refuseTagName(const QString &name);
    // "shared", "viewOnly", "ended" (the access ended and it is still here), or "" for a project
    // of the user's own.
    QString accessOf(const QString &projectId) const;
    QCoro::Task<> runReported(QCoro::Task<> operation, QString what);
    QString failureOf(bool withTags) const;

    std::shared_ptr<ProjectService> m_projects;
    std::shared_ptr<TaskService> m_tasks;
    std::shared_ptr<FocusService> m_focus;
    std::shared_ptr<ToastSink> m_toasts;
    WriteRefusal m_writeRefusal;
    ProjectClock m_clock;
    ProjectsState m_state;
    // The last lists received, grouped by project once per delivery.
    QHash<QString, QList<Task>> m_lastTasks;
    QHash<QString, QList<WorkSession>> m_lastSessions;
    std::shared_ptr<db::QueryStream<QList<Project>>> m_projectsStream;
    std::shared_ptr<db::QueryStream<QList<Task>>> m_tasksStream;
    std::shared_ptr<db::QueryStream<QList<WorkSession>>> m_sessionsStream;
    std::shared_ptr<db::QueryStream<ProjectTagsByProject>> m_tagsStream;
    // The projects the account has; nothing until first read.
    std::shared_ptr<db::QueryStream<QSet<QString>>> m_fromAccountStream;
    std::optional<QSet<QString>> m_fromAccount;
    std::shared_ptr<db::QueryStream<QList<ProjectTag>>> m_catalogStream;
    StreamsLoad m_load;
    StreamsLoad m_listLoad;
    StreamsLoad m_countsLoad;
    StreamsLoad m_sessionsLoad;
    StreamsLoad m_tagsLoad;
    int m_columns = 1;
    KeyedListModel m_rowsModel;
    KeyedListModel m_reorderModel;
    KeyedListModel m_tagChoiceModel;
    KeyedListModel m_catalogModel;
};

// The app-wide projects list, subscribed on first read.
extern const Provider<ProjectsNotifier> projectsNotifierProvider;

} // namespace tovrin

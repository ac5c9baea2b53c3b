#pragma once

#include "core/enums/shared_enums.h"
#include "core/providers/provider_container.h"
#include "features/focus/domain/focus_service.h"
#include "features/focus/domain/work_session.h"
#include "features/projects/domain/project.h"
#include "features/tasks/domain/task.h"
#include "core/models/keyed_list_model.h"
#include "core/widgets/load_state.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

class ProjectService;
class TaskService;
class WallClockTicker;

// What the focus screen and the dashboard show.
struct FocusState {
    ViewStatus status = ViewStatus::loading;
    QList<Project> projects;
    // The selected project's tasks, in the task list's order.
    QList<Task> tasks;
    QList<WorkSession> todaySessions;
    std::chrono::milliseconds elapsed{0};
    bool isBusy = false;
    std::optional<QString> selectedProjectId;
    std::optional<QString> selectedTaskId;
    std::optional<WorkSession> running;
    std::optional<QString> notice;
    std::optional<QString> error;
    // Today's sessions, read apart from the streams.
    LoadState::Value todayLoad = LoadState::Loading;

    QList<Project> activeProjects() const;
    std::optional<Project> selectedProject() const;
    std::optional<Task> selectedTask() const;
    // The selected project's tasks that are not done, in list order.
    QList<Task> availableTasks() const;
    // A running session counts up to `now`.
    qint64 trackedMinutesToday(const QDateTime &now) const;
};

// The state holder of focus sessions: lives for the whole run so that a session keeps ticking
// while the user is elsewhere. QML reads it as the singleton `FocusNotifier`.
class FocusNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    // The projects could not be read and nothing runs: the screen offers to read them again.
    Q_PROPERTY(bool readFailed READ readFailed NOTIFY stateChanged)
    Q_PROPERTY(bool hasActiveProjects READ hasActiveProjects NOTIFY stateChanged)
    Q_PROPERTY(bool running READ running NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString clockText READ clockText NOTIFY stateChanged)
    Q_PROPERTY(QString runningLabel READ runningLabel NOTIFY stateChanged)
    Q_PROPERTY(QString selectedProjectId READ selectedProjectId NOTIFY stateChanged)
    Q_PROPERTY(QString selectedProjectLabel READ selectedProjectLabel NOTIFY stateChanged)
    Q_PROPERTY(QString selectedTaskId READ selectedTaskId NOTIFY stateChanged)
    Q_PROPERTY(QString selectedTaskTitle READ selectedTaskTitle NOTIFY stateChanged)
    Q_PROPERTY(QString selectedTaskKey READ selectedTaskKey NOTIFY stateChanged)
    Q_PROPERTY(int trackedMinutesToday READ trackedMinutesToday NOTIFY stateChanged)
    // Whether today's minutes and the running session are known (a LoadState value).
    Q_PROPERTY(int todayLoadState READ todayLoadState NOTIFY stateChanged)
    // Whether the selected project's tasks are read (a LoadState value).
    Q_PROPERTY(int tasksLoadState READ tasksLoadState NOTIFY stateChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY stateChanged)
    Q_PROPERTY(QString todayLine READ todayLine NOTIFY stateChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    // Active projects: id, label ("Name · KEY").
    Q_PROPERTY(tovrin::KeyedListModel *projects READ projectsModel CONSTANT)
public:
    using Clock = std::function<QDateTime()>;

    static constexpr auto kTick = std::chrono::seconds(1);
    static inline const QString kShortSessionNotice = QStringLiteral("Sessions under one minute are not kept.");

    FocusNotifier(std::shared_ptr<FocusService> focus, std::shared_ptr<ProjectService> projects,
                  std::shared_ptr<TaskService> tasks, Clock clock = {},
                  std::chrono::milliseconds tick = kTick, QObject *parent = nullptr);
    ~FocusNotifier() override;

    static FocusNotifier *create(QQmlEngine *engine, QJSEngine *);

    const FocusState &state() const { return m_state; }

    Q_INVOKABLE void selectProject(const QString &projectId);
    // An empty id selects no specific task.
    Q_INVOKABLE void selectTask(const QString &taskId);
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void prepare(const QString &projectId);
    Q_INVOKABLE void clearError();
    Q_INVOKABLE void clearNotice();
    // After the projects could not be read: reads every source again.
    Q_INVOKABLE void retry();
    // Reads today's sessions and the running one again.
    Q_INVOKABLE void retryToday();
    // Reads the selected project's tasks again.
    Q_INVOKABLE void retryTasks();
    // At midnight "today" is a new day: its minutes are read again.
    void follow(WallClockTicker &ticker);

    // Hours (two digits at least, no upper bound), minutes and seconds: "00:07:05", "125:00:00".
    static QString formatClock(std::chrono::milliseconds elapsed);

    bool loading() const;
    bool readFailed() const {
        return m_state.status == ViewStatus::error && m_state.projects.isEmpty() && !m_state.running;
    }
    bool hasActiveProjects() const { return !m_state.activeProjects().isEmpty(); }
    bool running() const { return m_state.running.has_value(); }
    bool busy() const { return m_state.isBusy; }
    QString clockText() const { return formatClock(m_state.elapsed); }
    QString runningLabel() const;
    QString selectedProjectId() const { return m_state.selectedProjectId.value_or(QString()); }
    QString selectedProjectLabel() const;
    QString selectedTaskId() const { return m_state.selectedTaskId.value_or(QString()); }
    QString selectedTaskTitle() const;
    QString selectedTaskKey() const;
    int trackedMinutesToday() const;
    int todayLoadState() const { return LoadState::combine({m_state.todayLoad, m_runningLoad.value()}); }
    int tasksLoadState() const { return m_tasksLoad.value(); }
    QString subtitle() const;
    QString todayLine() const;
    QString notice() const { return m_state.notice.value_or(QString()); }
    QString error() const { return m_state.error.value_or(QString()); }
    KeyedListModel *projectsModel() { return &m_projectsModel; }

signals:
    void stateChanged();

private:
    void setState(FocusState state);
    void watchSources();
    void onProjects(const QList<Project> &projects);
    void onTasks(const QList<Task> &tasks);
    void followSelectedProjectsTasks();
    void onRunning(const std::optional<WorkSession> &running);
    void restartTicker();
    QCoro::Task<> refreshToday();
    // A start or stop: busy meanwhile; a failure becomes the error, the text `work` gives the notice.
    QCoro::Task<> runBusy(QString what, std::function<QCoro::Task<std::optional<QString>>()> work);

    std::shared_ptr<FocusService> m_focus;
    std::shared_ptr<ProjectService> m_projectService;
    std::shared_ptr<TaskService> m_taskService;
    Clock m_clock;
    FocusState m_state;
    KeyedListModel m_projectsModel;
    QTimer m_ticker;
    std::shared_ptr<db::QueryStream<QList<Project>>> m_projectsStream;
    std::shared_ptr<db::QueryStream<QList<Task>>> m_tasksStream;
    QString m_tasksProjectId;
    SessionStream<std::optional<WorkSession>> m_runningStream;
    StreamsLoad m_runningLoad;
    StreamsLoad m_tasksLoad;
    // Only the newest read of today's sessions may land.
    int m_todayRead = 0;
};

// Made on first read and kept for the rest of the run.
extern const Provider<FocusNotifier> focusNotifierProvider;

} // namespace tovrin

/*
 * Holds the state of the focus screen. Handlers and commands copy the current FocusState, change
 * the copy and hand it to setState, which stores it, follows the chosen project's tasks, rebuilds
 * the project rows and signals. Streams deliver projects, tasks and the running session, while a
 * coroutine reads today's sessions. Starting and stopping go through runBusy; the running session
 * itself is taken from its stream, not from their result. Code that resumes after a co_await first
 * checks that the notifier still exists, then copies the state afresh.
 */
#include "focus_notifier.h"

#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "core/utils/wall_clock_ticker.h"
#include "features/focus/focus_providers.h"
#include "features/projects/domain/services/project_service.h"
#include "features/projects/project_providers.h"
#include "features/tasks/domain/task_service.h"
#include "features/tasks/task_providers.h"

#include <QPointer>
#include <QQmlEngine>

#include <exception>

namespace tovrin {

namespace {

QString projectLabel(const QString &name, const QString &key) { return name + QStringLiteral(" \u00b7 ") + key; }

} // namespace

QList<Project> FocusState::activeProjects() const {
    QList<Project> active;
    for (const Project &p : projects)
        if (p.status() == ProjectStatus::active)
            active.append(p);
    return active;
}

// The selected id can name a project that is not active, for example one set by a running session.
// That yields nothing here, and start then does nothing.
std::optional<Project> FocusState::selectedProject() const {
    if (!selectedProjectId)
        return std::nullopt;
    for (const Project &p : projects)
        if (p.status() == ProjectStatus::active && p.id() == *selectedProjectId)
            return p;
    return std::nullopt;
}

std::optional<Task> FocusState::selectedTask() const {
    if (!selectedTaskId)
        return std::nullopt;
    for (const Task &t : tasks)
        if (t.id() == *selectedTaskId)
            return t;
    return std::nullopt;
}

QList<Task> FocusState::availableTasks() const {
    QList<Task> available;
    if (!selectedProjectId)
        return available;
    for (const Task &t : tasks)
        if (t.projectId() == *selectedProjectId && !t.isDone())
            available.append(t);
    return available;
}

// Each session is cut to whole minutes before adding, so two sessions of 100 seconds give 2, not
// 3. A running session counts up to `now`.
qint64 FocusState::trackedMinutesToday(const QDateTime &now) const {
    qint64 total = 0;
    for (const WorkSession &s : todaySessions)
        total += s.minutes(now);
    return total;
}

FocusNotifier::FocusNotifier(std::shared_ptr<FocusService> focus, std::shared_ptr<ProjectService> projects,
                             std::shared_ptr<TaskService> tasks, Clock clock, std::chrono::milliseconds tick,
                             QObject *parent)
    : QObject(parent), m_focus(std::move(focus)), m_projectService(std::move(projects)),
      m_taskService(std::move(tasks)), m_clock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTime)),
      m_projectsModel({QByteArrayLiteral("projectId"), QByteArrayLiteral("label")}) {
    m_ticker.setInterval(tick);
    // Elapsed time is worked out anew from the clock at each tick, not added up, so late or missed
    // ticks leave no lasting error.
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        if (!m_state.running)
            return;
        FocusState next = m_state;
        next.elapsed = m_state.running->elapsed(m_clock());
        setState(std::move(next));
    });

    // The load states of these two streams live outside m_state, so their changes are passed on
    // directly instead of through setState.
    connect(&m_runningLoad, &StreamsLoad::changed, this, &FocusNotifier::stateChanged);
    connect(&m_tasksLoad, &StreamsLoad::changed, this, &FocusNotifier::stateChanged);
    watchSources();

    // Queued, so the first read of today's sessions begins from the event loop, after the
    // constructor has returned.
    QMetaObject::invokeMethod(this, [this] { refreshToday(); }, Qt::QueuedConnection);
}

void FocusNotifier::follow(WallClockTicker &ticker) {
    connect(&ticker, &WallClockTicker::dayChanged, this, [this] {
        // Yesterday's minutes are not today's: none until today's are read.
        FocusState next = m_state;
        next.todaySessions.clear();
        next.todayLoad = LoadState::Loading;
        setState(std::move(next));
        refreshToday();
    });
}

void FocusNotifier::retryTasks() {
    if (m_tasksLoad.value() != LoadState::Failed)
        return;
    // Without this reset followSelectedProjectsTasks would see a stream for the same project and
    // return early. It does not signal by itself, hence the emit below.
    m_tasksStream.reset();
    followSelectedProjectsTasks();
    emit stateChanged();
}

void FocusNotifier::retryToday() {
    FocusState next = m_state;
    next.todayLoad = LoadState::Loading;
    setState(std::move(next));
    // The stream of the running session is opened again only if it had failed; a working one is
    // left alone. Today's sessions are read again in both cases.
    if (m_runningLoad.value() == LoadState::Failed) {
        m_runningLoad.clear();
        m_runningStream = m_focus->watchRunning();
        m_runningStream->onValue(this, [this](const std::optional<WorkSession> &running) { onRunning(running); });
        m_runningLoad.watch(m_runningStream.get());
    }
    refreshToday();
}

FocusNotifier::~FocusNotifier() = default;

void FocusNotifier::watchSources() {
    m_projectsStream = m_projectService->watchAll();
    m_projectsStream->onValue(this, [this](const QList<Project> &list) { onProjects(list); });
    // Failed reads are logged by their streams; the screen shows them, never their database text.
    connect(m_projectsStream.get(), &db::QueryStreamBase::failed, this, [this] {
        FocusState next = m_state;
        next.status = ViewStatus::error;
        setState(std::move(next));
    });
    // Dropped first so that the tasks are read again even though the selected project is the same.
    m_tasksStream.reset();
    followSelectedProjectsTasks();
    m_runningLoad.clear();
    m_runningStream = m_focus->watchRunning();
    m_runningStream->onValue(this, [this](const std::optional<WorkSession> &running) { onRunning(running); });
    m_runningLoad.watch(m_runningStream.get());
}

// Only the selected project's tasks are ever shown (its picker and the chosen task), so only
// they are read: every task of every project would be read at each start for nothing.
void FocusNotifier::followSelectedProjectsTasks() {
    // An empty id stands for no selection, in which case no stream is opened.
    const QString projectId = m_state.selectedProjectId.value_or(QString());
    // setState calls this on every change, each clock tick included, so an unchanged project must
    // not open its stream again.
    if (m_tasksStream && projectId == m_tasksProjectId)
        return;
    m_tasksProjectId = projectId;
    m_tasksStream.reset();
    // Written straight to m_state because setState calls this method. The old project's tasks go
    // at once, so they are not shown under the new one while its own are being read.
    m_state.tasks.clear();
    if (projectId.isEmpty())
        return;
    m_tasksStream = m_taskService->watchByProject(projectId);
    m_tasksStream->onValue(this, [this](const QList<Task> &list) { onTasks(list); });
    m_tasksLoad.watch(m_tasksStream.get());
}

void FocusNotifier::retry() {
    if (m_state.status != ViewStatus::error)
        return;
    FocusState next = m_state;
    next.status = ViewStatus::loading;
    next.error.reset();
    setState(std::move(next));
    watchSources();
}

FocusNotifier *FocusNotifier::create(QQmlEngine *engine, QJSEngine *) { return singletonFromContainer(engine, focusNotifierProvider); }

// The order matters: the state is stored before the tasks are followed, because the selected
// project is read from m_state, and the signal comes last so that listeners find the tasks and the
// project rows already in step with it.
void FocusNotifier::setState(FocusState state) {
    m_state = std::move(state);
    followSelectedProjectsTasks();
    QList<KeyedListModel::Row> rows;
    for (const Project &p : m_state.activeProjects())
        rows.append({p.id(), {p.id(), projectLabel(p.name(), p.key())}});
    m_projectsModel.setRows(std::move(rows));
    emit stateChanged();
}

void FocusNotifier::onProjects(const QList<Project> &projects) {
    FocusState next = m_state;
    next.projects = projects;
    const QList<Project> active = next.activeProjects();
    // The selection survives while its project is active. If B is selected and the active list
    // becomes A and C, the choice moves to A, and the chosen task is dropped because it belonged
    // to B.
    const bool keep = next.selectedProjectId && std::any_of(active.begin(), active.end(), [&](const Project &p) {
                          return p.id() == *next.selectedProjectId;
                      });
    if (!keep) {
        next.selectedProjectId = active.isEmpty() ? std::nullopt : std::optional<QString>(active.first().id());
        next.selectedTaskId.reset();
    }
    // Empty means no active project, even when the list holds projects of another status.
    next.status = active.isEmpty() ? ViewStatus::empty : ViewStatus::ready;
    next.error.reset();
    setState(std::move(next));
}

void FocusNotifier::onTasks(const QList<Task> &tasks) {
    FocusState next = m_state;
    next.tasks = tasks;
    if (next.selectedTaskId) {
        // The chosen task is kept only while it is in the new list, belongs to the selected
        // project and is not done. Finishing it elsewhere therefore clears the choice.
        const bool keep = std::any_of(tasks.begin(), tasks.end(), [&](const Task &t) {
            return t.id() == *next.selectedTaskId && next.selectedProjectId && t.projectId() == *next.selectedProjectId &&
                   !t.isDone();
        });
        if (!keep)
            next.selectedTaskId.reset();
    }
    setState(std::move(next));
}

void FocusNotifier::onRunning(const std::optional<WorkSession> &running) {
    FocusState next = m_state;
    next.running = running;
    // Set here as well as in the ticker, so the time is right at once instead of after the first
    // tick.
    next.elapsed = running ? running->elapsed(m_clock()) : std::chrono::milliseconds(0);
    // A running session overrides the user's selection with its own project and, if it has one,
    // its task. When no session runs, the selection stays as it was.
    if (running) {
        next.selectedProjectId = running->projectId();
        if (running->taskId())
            next.selectedTaskId = running->taskId();
    }
    setState(std::move(next));
    // Must follow setState, since it looks at m_state.running. Today's sessions are then read
    // again, because a start or a stop changes them.
    restartTicker();
    refreshToday();
}

void FocusNotifier::restartTicker() {
    m_ticker.stop();
    if (m_state.running)
        m_ticker.start();
}

// Reads today's sessions and stores either them or the failure. Several reads can be under way at
// once, and only the latest may write: if read 1 finishes after read 2 has begun, 1 no longer
// equals m_todayRead and its result is dropped.
QCoro::Task<> FocusNotifier::refreshToday() {
    // The notifier can be destroyed while the read is waiting, so this pointer is tested before
    // any member is touched again.
    QPointer<FocusNotifier> self(this);
    const QDate today = m_clock().date();
    const int read = ++m_todayRead;
    try {
        // The end is the start of the next calendar date, not 24 hours later, so days of 23 or 25
        // hours are covered exactly.
        auto job = m_focus->between(today.startOfDay(), today.addDays(1).startOfDay());
        QList<WorkSession> sessions = co_await job;
        if (!self || read != self->m_todayRead)
            co_return;
        // Copied after the wait, not before it, so changes made in the meantime are kept.
        FocusState next = m_state;
        next.todaySessions = std::move(sessions);
        next.todayLoad = LoadState::Ready;
        setState(std::move(next));
    } catch (...) {
        const QString text = AppLogger::describe(std::current_exception());
        // An outdated failure is dropped too, or it could cover the result of a newer read.
        if (!self || read != self->m_todayRead)
            co_return;
        AppLogger::warn(QStringLiteral("Focus: today's sessions could not be read: ") + text);
        FocusState next = m_state;
        next.todayLoad = LoadState::Failed;
        setState(std::move(next));
    }
}

// Takes the id without checking it; prepare checks first. The task is cleared because it belonged
// to the earlier project.
void FocusNotifier::selectProject(const QString &projectId) {
    FocusState next = m_state;
    next.selectedProjectId = projectId;
    next.selectedTaskId.reset();
    setState(std::move(next));
}

void FocusNotifier::selectTask(const QString &taskId) {
    FocusState next = m_state;
    // An empty id means that no particular task is chosen.
    next.selectedTaskId = taskId.isEmpty() ? std::nullopt : std::optional<QString>(taskId);
    setState(std::move(next));
}

void FocusNotifier::start() {
    if (!m_state.selectedProject() || m_state.isBusy)
        return;
    // The service, project and task id are captured by value, so a later change of selection or
    // the end of the notifier does not affect a start already under way.
    runBusy(QStringLiteral("start"), [focus = m_focus, project = *m_state.selectedProject(),
                                      taskId = m_state.selectedTaskId]() -> QCoro::Task<std::optional<QString>> {
        co_await focus->start(project.id(), project.key(), project.name(), taskId);
        co_return std::nullopt;
    });
}

void FocusNotifier::stop() {
    if (m_state.isBusy)
        return;
    runBusy(QStringLiteral("stop"), [focus = m_focus]() -> QCoro::Task<std::optional<QString>> {
        const std::optional<WorkSession> ended = co_await focus->stop();
        // A stop that returns no session is not treated as a failure; it becomes a notice for the
        // user.
        co_return ended ? std::nullopt : std::optional<QString>(kShortSessionNotice);
    });
}

// Runs one command with isBusy set, which makes start and stop turn away further calls until it
// ends. The returned text becomes the notice, an exception becomes the error. `work` is taken by
// value so that it, and what its lambda captured, lives in this coroutine's frame across the wait.
QCoro::Task<> FocusNotifier::runBusy(QString what, std::function<QCoro::Task<std::optional<QString>>()> work) {
    QPointer<FocusNotifier> self(this);
    FocusState busy = m_state;
    busy.isBusy = true;
    busy.error.reset();
    busy.notice.reset();
    setState(std::move(busy));
    std::optional<QString> failure;
    std::optional<QString> notice;
    try {
        auto job = work();
        notice = co_await job;
    } catch (...) {
        failure = AppLogger::describe(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure)
        AppLogger::warn(QStringLiteral("Focus: the session could not ") + what + QStringLiteral(": ") + *failure);
    // Starts from the current state, since streams may have delivered values during the wait;
    // writing the earlier copy back would undo them.
    FocusState next = m_state;
    next.isBusy = false;
    next.error = failure;
    next.notice = notice;
    setState(std::move(next));
}

// Preselects a project, but leaves a running session's selection alone and ignores ids that are
// not among the active projects.
void FocusNotifier::prepare(const QString &projectId) {
    if (projectId.isEmpty() || m_state.running)
        return;
    const QList<Project> active = m_state.activeProjects();
    if (std::none_of(active.begin(), active.end(), [&](const Project &p) { return p.id() == projectId; }))
        return;
    // Selecting the same project again would clear the chosen task, so it is skipped.
    if (m_state.selectedProjectId != projectId)
        selectProject(projectId);
}

void FocusNotifier::clearError() {
    if (!m_state.error)
        return;
    FocusState next = m_state;
    next.error.reset();
    setState(std::move(next));
}

void FocusNotifier::clearNotice() {
    if (!m_state.notice)
        return;
    FocusState next = m_state;
    next.notice.reset();
    setState(std::move(next));
}

QString FocusNotifier::formatClock(std::chrono::milliseconds elapsed) {
    // Negative times show as zero. 3,725,900 milliseconds become 3725 seconds and read 01:02:05;
    // hours are not wrapped at 24, so 100 hours read 100:00:00.
    const qint64 seconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool FocusNotifier::loading() const {
    return m_state.status == ViewStatus::loading || m_state.status == ViewStatus::initial;
}

QString FocusNotifier::runningLabel() const {
    if (!m_state.running)
        return QStringLiteral("Ready when you are");
    // The names come from the session itself, so the label does not depend on the project being in
    // the loaded list.
    return projectLabel(m_state.running->projectName(), m_state.running->projectKey());
}

QString FocusNotifier::selectedProjectLabel() const {
    const std::optional<Project> p = m_state.selectedProject();
    return p ? projectLabel(p->name(), p->key()) : QString();
}

QString FocusNotifier::selectedTaskTitle() const {
    const std::optional<Task> t = m_state.selectedTask();
    return t ? t->title() : QStringLiteral("No specific task");
}

QString FocusNotifier::selectedTaskKey() const {
    const std::optional<Task> t = m_state.selectedTask();
    return t ? t->key() : QStringLiteral("Tap to choose");
}

// Worked out at each call with the present time, so a running session among today's keeps adding
// minutes without a new read.
int FocusNotifier::trackedMinutesToday() const { return int(m_state.trackedMinutesToday(m_clock())); }

QString FocusNotifier::subtitle() const {
    if (m_state.running)
        return QStringLiteral("Session running.");
    // Minutes that could not be read are not "nothing tracked".
    if (todayLoadState() != LoadState::Ready)
        return QString();
    const int minutes = trackedMinutesToday();
    if (minutes > 0)
        return QString::number(minutes) + QStringLiteral(" focused minutes today.");
    return QStringLiteral("Nothing tracked yet today.");
}

QString FocusNotifier::todayLine() const {
    if (todayLoadState() != LoadState::Ready)
        return QString();
    const int minutes = trackedMinutesToday();
    if (minutes > 0)
        return QString::number(minutes) + QStringLiteral(" focused minutes tracked.");
    return QStringLiteral("No focused minutes kept yet.");
}

const Provider<FocusNotifier> focusNotifierProvider{
    QStringLiteral("focusNotifierProvider"), [](ProviderContainer &c) {
        auto notifier = std::make_shared<FocusNotifier>(c.get(focusServiceProvider), c.get(projectServiceProvider),
                                                        c.get(taskServiceProvider));
        // Connects the day change, without which yesterday's sessions would stay in place after
        // midnight until some other refresh.
        notifier->follow(*c.get(wallClockTickerProvider));
        return notifier;
    }};

} // namespace tovrin

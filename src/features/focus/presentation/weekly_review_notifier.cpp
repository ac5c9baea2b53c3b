/*
 * Builds the review of one week from four live sources: projects, tasks, time blocks and work
 * sessions. Each stream stores its latest list in Sources and calls rebuild, which waits until all
 * four have arrived and then computes the review for the week in the state. Changing the week
 * reuses the stored lists and reads nothing again. Failures from the streams or the computation
 * meet in fail, and retry starts over with new streams.
 */
#include "weekly_review_notifier.h"

#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "features/focus/domain/focus_service.h"
#include "features/focus/domain/health_usecases.h"
#include "features/focus/domain/planner_usecases.h"
#include "features/focus/domain/time_block_repository.h"
#include "features/focus/focus_providers.h"
#include "features/projects/domain/services/project_service.h"
#include "features/projects/project_providers.h"
#include "features/tasks/domain/task_service.h"
#include "features/tasks/task_providers.h"

#include <QQmlEngine>

namespace tovrin {

// The four streams and the latest list of each; a list counts once it has arrived.
struct WeeklyReviewNotifier::Sources {
    std::shared_ptr<ProjectService> projectService;
    std::shared_ptr<TaskService> taskService;
    std::shared_ptr<TimeBlockRepository> blockRepository;
    std::shared_ptr<FocusService> focusService;
    std::shared_ptr<db::QueryStream<QList<Project>>> projectsStream;
    std::shared_ptr<db::QueryStream<QList<Task>>> tasksStream;
    std::shared_ptr<db::QueryStream<QList<TimeBlock>>> blocksStream;
    std::shared_ptr<db::QueryStream<QList<WorkSession>>> sessionsStream;
    std::optional<QList<Project>> projects;
    std::optional<QList<Task>> tasks;
    std::optional<QList<TimeBlock>> blocks;
    std::optional<QList<WorkSession>> sessions;

    // Tests whether the lists have arrived, not whether they hold anything: an empty list of
    // blocks counts, so a week without plans still gets a review.
    bool complete() const { return projects && tasks && blocks && sessions; }
};

WeeklyReviewNotifier::WeeklyReviewNotifier(std::shared_ptr<ProjectService> projects,
                                           std::shared_ptr<TaskService> tasks,
                                           std::shared_ptr<TimeBlockRepository> blocks,
                                           std::shared_ptr<FocusService> focus, Clock clock, QObject *parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTime)),
      m_sources(std::make_unique<Sources>()),
      m_rows({QByteArrayLiteral("projectId"), QByteArrayLiteral("name"), QByteArrayLiteral("key"),
              QByteArrayLiteral("projectColor"), QByteArrayLiteral("trackedLine"), QByteArrayLiteral("alignedLine")}) {
    // The week has to be set before the streams are watched, since rebuild takes it from the
    // state.
    m_state.weekStart = PlannerUsecases::mondayOf(m_clock().date());

    m_sources->projectService = std::move(projects);
    m_sources->taskService = std::move(tasks);
    m_sources->blockRepository = std::move(blocks);
    m_sources->focusService = std::move(focus);
    watchSources();
}

// Runs at construction and again from retry, where each assignment replaces the stream held so
// far. The lambdas reach the lists through m_sources, which lives as long as the notifier.
void WeeklyReviewNotifier::watchSources() {
    Sources &s = *m_sources;
    s.projectsStream = s.projectService->watchAll();
    s.projectsStream->onValue(this, [this](const QList<Project> &v) {
        m_sources->projects = v;
        rebuild();
    });
    s.tasksStream = s.taskService->watchAll();
    s.tasksStream->onValue(this, [this](const QList<Task> &v) {
        m_sources->tasks = v;
        rebuild();
    });
    s.blocksStream = s.blockRepository->watchAll();
    s.blocksStream->onValue(this, [this](const QList<TimeBlock> &v) {
        m_sources->blocks = v;
        rebuild();
    });
    s.sessionsStream = s.focusService->watchAll();
    s.sessionsStream->onValue(this, [this](const QList<WorkSession> &v) {
        m_sources->sessions = v;
        rebuild();
    });
    // The streams have different value types, so they are cast to their common base to connect the
    // same failure signal in one loop.
    for (db::QueryStreamBase *stream :
         {static_cast<db::QueryStreamBase *>(s.projectsStream.get()), static_cast<db::QueryStreamBase *>(s.tasksStream.get()),
          static_cast<db::QueryStreamBase *>(s.blocksStream.get()),
          static_cast<db::QueryStreamBase *>(s.sessionsStream.get())})
        connect(stream, &db::QueryStreamBase::failed, this, &WeeklyReviewNotifier::fail);
}

// Does nothing unless the last outcome was an error, so repeated calls while loading do not start
// the streams again.
void WeeklyReviewNotifier::retry() {
    if (m_state.status != ViewStatus::error)
        return;
    Sources &s = *m_sources;
    // Forgetting the old lists makes rebuild wait for all four new ones; otherwise the first to
    // arrive would be combined with lists from before the failure.
    s.projects.reset();
    s.tasks.reset();
    s.blocks.reset();
    s.sessions.reset();
    // The copy keeps the chosen week and any earlier review while the sources are read again.
    WeeklyReviewState next = m_state;
    next.status = ViewStatus::loading;
    next.error.reset();
    setState(std::move(next));
    watchSources();
}

// Defined here because Sources is complete only in this file, and destroying the pointer that owns
// it needs the full type.
WeeklyReviewNotifier::~WeeklyReviewNotifier() = default;

WeeklyReviewNotifier *WeeklyReviewNotifier::create(QQmlEngine *engine, QJSEngine *) { return singletonFromContainer(engine, weeklyReviewNotifierProvider); }

void WeeklyReviewNotifier::setState(WeeklyReviewState state) {
    m_state = std::move(state);
    QList<KeyedListModel::Row> rows;
    // Without a review the row list stays empty, which clears the model. Values follow the order
    // of the role names in the constructor.
    if (m_state.review)
        for (const ProjectWeekReview &row : m_state.review->projects)
            rows.append({row.project.id(),
                         {row.project.id(), row.project.name(), row.project.key(), row.project.color(),
                          ReviewUsecases::formatMinutes(row.trackedMinutes) + QStringLiteral(" tracked \u00b7 ") +
                              ReviewUsecases::formatMinutes(row.plannedMinutes) + QStringLiteral(" planned"),
                          ReviewUsecases::formatMinutes(row.alignedMinutes) + QStringLiteral(" in its planned hours \u00b7 ") +
                              QString::number(row.completedTasks) + QStringLiteral(" tasks finished")}});
    m_rows.setRows(std::move(rows));
    emit stateChanged();
}

// Called after each delivery and each change of week. Once all lists are there, a change in one
// source recomputes the whole review from the latest version of all four.
void WeeklyReviewNotifier::rebuild() {
    if (!m_sources->complete())
        return;
    try {
        const Sources &s = *m_sources;
        // The week runs from Monday to the sixth day after it: a weekStart on the 3rd gives the
        // 9th, a Sunday.
        const QList<BlockOccurrence> occurrences =
            PlannerUsecases::expand(*s.blocks, m_state.weekStart, m_state.weekStart.addDays(6));
        WeeklyReviewState next = m_state;
        next.review = ReviewUsecases::build(m_clock(), occurrences, *s.projects, *s.sessions, *s.tasks, m_state.weekStart);
        // A successful build also ends an earlier error state, so a later delivery can recover the
        // screen without retry.
        next.status = ViewStatus::ready;
        next.error.reset();
        setState(std::move(next));
    } catch (const std::exception &e) {
        // An exception from the calculation takes the same path as a failed stream instead of
        // leaving the stream's callback.
        fail(QString::fromUtf8(e.what()));
    }
}

void WeeklyReviewNotifier::fail(const QString &message) {
    AppLogger::warn(QStringLiteral("Weekly review: ") + message);
    // The screen shows the failure with Try again; the database's own text stays in the log.
    WeeklyReviewState next = m_state;
    // Only the status changes; a review built earlier stays in the state and its rows stay in the
    // model.
    next.status = ViewStatus::error;
    setState(std::move(next));
}

// Accepts any day and goes to the Monday of its week. The week is stored first because rebuild
// reads it from there; while lists are still missing, only the week changes and the first complete
// build uses it.
void WeeklyReviewNotifier::showWeek(const QDate &date) {
    WeeklyReviewState next = m_state;
    next.weekStart = PlannerUsecases::mondayOf(date);
    setState(std::move(next));
    rebuild();
}

void WeeklyReviewNotifier::thisWeek() { showWeek(m_clock().date()); }
// weekStart is a Monday, so a step of seven days lands on a Monday again, also across the end of a
// month or year.
void WeeklyReviewNotifier::previousWeek() { showWeek(m_state.weekStart.addDays(-7)); }
void WeeklyReviewNotifier::nextWeek() { showWeek(m_state.weekStart.addDays(7)); }

// Returns without a signal when there is no error text. Otherwise it drops just the text and keeps
// week, status and review.
void WeeklyReviewNotifier::clearError() {
    if (!m_state.error)
        return;
    setState(WeeklyReviewState{.weekStart = m_state.weekStart, .status = m_state.status, .review = m_state.review, .error = std::nullopt});
}

// Empty until a first review exists, like the other texts below.
QString WeeklyReviewNotifier::summary() const {
    if (!m_state.review)
        return {};
    return HealthUsecases::adherenceSummary(m_state.review->plannedMinutes, m_state.review->trackedMinutes);
}

QString WeeklyReviewNotifier::onSchedule() const {
    return m_state.review ? ReviewUsecases::formatMinutes(m_state.review->alignedMinutes) : QString();
}

QString WeeklyReviewNotifier::finished() const {
    return m_state.review ? QString::number(m_state.review->completedTasks) + QStringLiteral(" tasks") : QString();
}

// The percentage may be absent even with a review, and then the text is empty. A value of 80
// becomes "80%".
QString WeeklyReviewNotifier::actualOfPlan() const {
    if (!m_state.review)
        return {};
    const std::optional<qint64> percent =
        ReviewUsecases::percentOfPlan(m_state.review->plannedMinutes, m_state.review->trackedMinutes);
    return percent ? QString::number(*percent) + u'%' : QString();
}

const Provider<WeeklyReviewNotifier> weeklyReviewNotifierProvider{
    QStringLiteral("weeklyReviewNotifierProvider"), [](ProviderContainer &c) {
        // No clock is passed, so the constructor falls back to the system's current time. The
        // services must be fetched in the order of the constructor's parameters.
        return std::make_shared<WeeklyReviewNotifier>(c.get(projectServiceProvider), c.get(taskServiceProvider),
                                                      c.get(timeBlockRepositoryProvider), c.get(focusServiceProvider));
    }};

} // namespace tovrin

/*
 * Joins four live reads, the projects, the time blocks and one week's sessions and finished tasks,
 * into a single review. Each delivery leads to rebuild(), which takes the latest value of all
 * four, so the order in which they arrive does not matter. watchAll() opens the two streams that
 * do not depend on the week and leaves the other two to followWeek(), which runs alone when only
 * the week changes.
 */
#include "dashboard_week_notifier.h"

#include "core/utils/app_logger.h"
#include "core/utils/wall_clock_ticker.h"
#include "features/focus/domain/focus_service.h"
#include "features/focus/domain/planner_usecases.h"
#include "features/focus/domain/time_block_repository.h"
#include "features/projects/domain/services/project_service.h"
#include "features/tasks/domain/task_service.h"

namespace tovrin {

// An empty clock falls back to the system time. m_weekStart is computed by calling m_clock, so
// m_clock must stay declared before it in the class.
DashboardWeekNotifier::DashboardWeekNotifier(std::shared_ptr<ProjectService> projects,
                                             std::shared_ptr<TimeBlockRepository> blocks,
                                             std::shared_ptr<FocusService> sessions, std::shared_ptr<TaskService> tasks,
                                             Clock clock, QObject *parent)
    : QObject(parent), m_projectService(std::move(projects)), m_blockRepository(std::move(blocks)),
      m_sessionService(std::move(sessions)), m_taskService(std::move(tasks)), m_clock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTime)),
      m_weekStart(PlannerUsecases::mondayOf(m_clock().date())) {
    connect(&m_load, &StreamsLoad::changed, this, &DashboardWeekNotifier::changed);
    watchAll();
}

DashboardWeekNotifier::~DashboardWeekNotifier() = default;

void DashboardWeekNotifier::watchAll() {
    m_load.clear();
    m_projects = m_projectService->watchAll();
    // The delivered list is ignored: rebuild() reads value() from each stream instead.
    m_projects->onValue(this, [this](const QList<Project> &) { rebuild(); });
    connect(m_projects.get(), &db::QueryStreamBase::failed, this, &DashboardWeekNotifier::failed);
    m_load.watch(m_projects.get());
    m_blocks = m_blockRepository->watchAll();
    m_blocks->onValue(this, [this](const QList<TimeBlock> &) { rebuild(); });
    connect(m_blocks.get(), &db::QueryStreamBase::failed, this, &DashboardWeekNotifier::failed);
    m_load.watch(m_blocks.get());
    followWeek();
}

// A failed build outranks the streams, which can all be Ready while the review could not be made.
// Ready streams with no review yet, as after a change of week, still count as Loading.
LoadState::Value DashboardWeekNotifier::loadState() const {
    if (m_buildFailed)
        return LoadState::Failed;
    const LoadState::Value streams = m_load.value();
    return streams == LoadState::Ready && !m_review ? LoadState::Loading : streams;
}

void DashboardWeekNotifier::retry() {
    m_buildFailed = false;
    watchAll();
    emit changed();
}

void DashboardWeekNotifier::follow(WallClockTicker &ticker) {
    connect(&ticker, &WallClockTicker::dayChanged, this, [this] {
        // thisWeek() returns early within the same week, so a Tuesday turning into Wednesday needs
        // the rebuild here to move "today". From Sunday to Monday the new streams trigger it.
        const QDate monday = m_weekStart;
        thisWeek();
        if (m_weekStart == monday)
            rebuild();
    });
}

void DashboardWeekNotifier::thisWeek() {
    const QDate monday = PlannerUsecases::mondayOf(m_clock().date());
    if (monday == m_weekStart)
        return;
    // Set before followWeek(), which derives the bounds of both queries from it.
    m_weekStart = monday;
    // The last week's figures are not this week's: none until the new week's rows arrive.
    m_review.reset();
    followWeek();
    emit changed();
}

void DashboardWeekNotifier::followWeek() {
    const QDateTime from = ReviewUsecases::weekStartOf(m_weekStart);
    const QDateTime to = ReviewUsecases::weekEndOf(m_weekStart);
    m_sessions = m_sessionService->watchBetween(from, to);
    m_sessions->onValue(this, [this](const QList<WorkSession> &) { rebuild(); });
    connect(m_sessions.get(), &db::QueryStreamBase::failed, this, &DashboardWeekNotifier::failed);
    m_tasks = m_taskService->watchFinishedBetween(from, to);
    m_tasks->onValue(this, [this](const QList<Task> &) { rebuild(); });
    connect(m_tasks.get(), &db::QueryStreamBase::failed, this, &DashboardWeekNotifier::failed);
    m_load.watch(m_sessions.get());
    m_load.watch(m_tasks.get());
}

void DashboardWeekNotifier::rebuild() {
    if (!m_projects->value() || !m_blocks->value() || !m_sessions->value() || !m_tasks->value())
        return;
    try {
        // The range runs from Monday to Sunday: six days after Monday the 5th is Sunday the 11th.
        const QList<BlockOccurrence> occurrences =
            PlannerUsecases::expand(*m_blocks->value(), m_weekStart, m_weekStart.addDays(6));
        m_review = ReviewUsecases::build(m_clock(), occurrences, *m_projects->value(), *m_sessions->value(),
                                         *m_tasks->value(), m_weekStart);
        m_buildFailed = false;
        emit changed();
    } catch (const std::exception &e) {
        // The previous review stays in m_review, but loadState() reports Failed until a later
        // build succeeds or retry() clears the flag.
        m_buildFailed = true;
        failed(QString::fromUtf8(e.what()));
        emit changed();
    }
}

void DashboardWeekNotifier::failed(const QString &message) {
    AppLogger::warn(QStringLiteral("Home's week could not be read: ") + message);
}

} // namespace tovrin

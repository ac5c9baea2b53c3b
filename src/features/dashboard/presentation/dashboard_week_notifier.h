#pragma once

#include "core/db/query_stream.h"
#include "core/widgets/load_state.h"
#include "features/focus/domain/review_usecases.h"

#include <QDate>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

class FocusService;
class ProjectService;
class TaskService;
class TimeBlockRepository;
class WallClockTicker;

// Home's review of the current week: the weekly review's rules over the projects, the planned
// blocks and only that week's sessions and finished tasks. It builds nothing until all four have
// delivered once; a source that fails makes the load state Failed until it is read again.
class DashboardWeekNotifier : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    DashboardWeekNotifier(std::shared_ptr<ProjectService> projects, std::shared_ptr<TimeBlockRepository> blocks,
                          std::shared_ptr<FocusService> sessions, std::shared_ptr<TaskService> tasks, Clock clock = {},
                          QObject *parent = nullptr);
    ~DashboardWeekNotifier() override;

    // Monday of the week followed.
    QDate weekStart() const { return m_weekStart; }
    const std::optional<WeeklyReview> &review() const { return m_review; }
    // Ready only once a review of the followed week is built.
    LoadState::Value loadState() const;

    // Follows the week that holds the clock's today, when it is not the one followed already.
    void thisWeek();
    // Reads every source again.
    void retry();
    // A new day may start a new week, and "today" in the review moves either way.
    void follow(WallClockTicker &ticker);

signals:
    void changed();

private:
    void followWeek();
    void rebuild();
    void failed(const QString &message);
    void watchAll();

    std::shared_ptr<ProjectService> m_projectService;
    std::shared_ptr<TimeBlockRepository> m_blockRepository;
    std::shared_ptr<FocusService> m_sessionService;
    std::shared_ptr<TaskService> m_taskService;
    Clock m_clock;
    QDate m_weekStart;
    std::shared_ptr<db::QueryStream<QList<Project>>> m_projects;
    std::shared_ptr<db::QueryStream<QList<TimeBlock>>> m_blocks;
    std::shared_ptr<db::QueryStream<QList<WorkSession>>> m_sessions;
    std::shared_ptr<db::QueryStream<QList<Task>>> m_tasks;
    std::optional<WeeklyReview> m_review;
    StreamsLoad m_load;
    bool m_buildFailed = false;
};

} // namespace tovrin

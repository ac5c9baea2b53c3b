/*
 * Creates blocks and edits their schedules on behalf of the planner. Creation checks the block
 * rule first, then looks up the project, and finally writes through the store, giving up with an
 * empty result at the first step that fails. An edit goes to the store unchecked, because the rule
 * can only be judged there, together with the stored values.
 */
#include "features/planner/domain/planner_service.h"

#include "core/db/sql_value.h"
#include "features/planner/domain/planner_rules.h"

#include <QUuid>

namespace tovrin {

PlannerService::PlannerService(std::shared_ptr<TimeBlockRepository> blocks, std::shared_ptr<PlannerBlockStore> store,
                               std::shared_ptr<ProjectService> projects, Clock clock, IdGenerator newId)
    : m_blocks(std::move(blocks)), m_store(std::move(store)), m_projects(std::move(projects)),
      m_clock(clock ? std::move(clock) : Clock(&db::currentStoredTime)),
      m_newId(newId ? std::move(newId) : IdGenerator([] { return QUuid::createUuid().toString(QUuid::WithoutBraces); })) {}

QCoro::Task<std::optional<TimeBlock>> PlannerService::create(QString projectId, QSet<int> weekdays, qint64 startMinute,
                                                             qint64 endMinute, QDate startDate,
                                                             std::optional<QDate> endDate) {
    const qint64 mask = PlannerRules::maskFromWeekdays(weekdays);
    // An empty weekday set becomes mask 0 and is refused here too, along with a bad time range.
    if (!PlannerRules::blockRuleHolds(mask, startMinute, endMinute))
        co_return std::nullopt;
    auto lookup = m_projects->findById(projectId);
    const std::optional<Project> project = co_await lookup;
    if (!project)
        co_return std::nullopt;
    const QDateTime now = m_clock();
    // The project's key, name and colour are copied in so that the returned block can be shown
    // without reading it back.
    TimeBlock block({.id = m_newId(),
                     .projectId = project->id(),
                     .projectKey = project->key(),
                     .projectName = project->name(),
                     .projectColor = project->colorValue(),
                     .title = std::nullopt,
                     .startMinute = startMinute,
                     .endMinute = endMinute,
                     .weekdayMask = mask,
                     .startsOn = startDate.startOfDay(),
                     .endsOn = endDate ? std::optional<QDateTime>(endDate->startOfDay()) : std::nullopt});
    // A new block starts with two reminders, ten minutes before its start and at the start itself.
    auto write = m_store->create(PlannedBlock{block, {10, 0}}, now);
    co_await write;
    co_return block;
}

QCoro::Task<bool> PlannerService::editSchedule(QString id, BlockScheduleChanges changes) {
    // Succeeds without asking the store, so the result says nothing about whether the block still
    // exists.
    if (changes.isEmpty())
        co_return true;
    auto write = m_store->patchSchedule(std::move(id), std::move(changes), m_clock());
    co_return co_await write;
}

} // namespace tovrin

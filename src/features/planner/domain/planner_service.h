#pragma once

#include "features/focus/domain/time_block_repository.h"
#include "features/projects/domain/services/project_service.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

// A block with what only the reminders read of it.
struct PlannedBlock {
    TimeBlock block;
    // Minutes before the start at which a reminder fires.
    QList<int> reminderOffsets;
};

// What an edit changes of a block's schedule; an absent field keeps the stored value.
struct BlockScheduleChanges {
    std::optional<qint64> startMinute{};
    std::optional<qint64> endMinute{};
    std::optional<qint64> weekdayMask{};
    std::optional<QDateTime> startsOn{};
    // Present when the repeat end changes; an empty inner value removes it.
    std::optional<std::optional<QDateTime>> endsOn{};

    bool isEmpty() const { return !startMinute && !endMinute && !weekdayMask && !startsOn && !endsOn; }
    bool operator==(const BlockScheduleChanges &) const = default;
};

// The writes and the full reads of time blocks; watching stays with TimeBlockRepository.
class PlannerBlockStore {
public:
    virtual ~PlannerBlockStore() = default;
    // Every block joined with its project, in no particular order.
    virtual QCoro::Task<QList<PlannedBlock>> fetchAll() = 0;
    virtual QCoro::Task<void> create(PlannedBlock block, QDateTime createdAt) = 0;
    // Writes the given schedule columns of the block with that id, and the update time, onto the
    // row as it is at the write: what sync brought meanwhile to the other columns stays. False,
    // and nothing written, when the block is gone or the merged row breaks the block rule.
    virtual QCoro::Task<bool> patchSchedule(QString id, BlockScheduleChanges changes, QDateTime updatedAt) = 0;
    virtual QCoro::Task<void> remove(QString id) = 0;
};

// Creates, changes and removes blocks under the block rule.
class PlannerService {
public:
    using Clock = std::function<QDateTime()>;
    using IdGenerator = std::function<QString()>;

    PlannerService(std::shared_ptr<TimeBlockRepository> blocks, std::shared_ptr<PlannerBlockStore> store,
                   std::shared_ptr<ProjectService> projects, Clock clock = {}, IdGenerator newId = {});

    SessionStream<QList<TimeBlock>> watchAll() { return m_blocks->watchAll(); }
    QCoro::Task<QList<PlannedBlock>> fetchAll() { return m_store->fetchAll(); }
    // Nothing when the block rule fails (nothing is read or written) or the project is gone.
    QCoro::Task<std::optional<TimeBlock>> create(QString projectId, QSet<int> weekdays, qint64 startMinute,
                                                 qint64 endMinute, QDate startDate, std::optional<QDate> endDate);
    // An editor's save: only the given columns. False when the block is gone or would break the
    // block rule; nothing changed writes nothing. The caller gives dates at midnight.
    QCoro::Task<bool> editSchedule(QString id, BlockScheduleChanges changes);
    QCoro::Task<void> remove(QString id) { return m_store->remove(std::move(id)); }

private:
    std::shared_ptr<TimeBlockRepository> m_blocks;
    std::shared_ptr<PlannerBlockStore> m_store;
    std::shared_ptr<ProjectService> m_projects;
    Clock m_clock;
    IdGenerator m_newId;
};

} // namespace tovrin

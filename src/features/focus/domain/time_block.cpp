/*
 * Builds a block value from its database row plus the project's key, name and colour, which the
 * caller supplies because they are not stored with the block. The values are taken over as they
 * stand, without checks on minutes or dates.
 */
#include "features/focus/domain/time_block.h"

namespace tovrin {

TimeBlock TimeBlock::fromRecord(const db::TimeBlockRecord &record, const QString &projectKey,
                                const QString &projectName, quint32 projectColor) {
    return TimeBlock({.id = record.id,
                      .projectId = record.projectId,
                      .projectKey = projectKey,
                      .projectName = projectName,
                      .projectColor = projectColor,
                      .title = record.title,
                      .startMinute = record.startMinute,
                      .endMinute = record.endMinute,
                      .weekdayMask = record.weekdayMask,
                      .startsOn = record.startsOn,
                      .endsOn = record.endsOn});
}

} // namespace tovrin

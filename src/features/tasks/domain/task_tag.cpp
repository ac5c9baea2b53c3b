/*
 * Builds a TaskTag from a labels row, casting the stored colour to the 32 unsigned bits TaskTag
 * keeps.
 */
#include "features/tasks/domain/task_tag.h"

namespace tovrin {

TaskTag TaskTag::fromRecord(const db::LabelRecord &record) {
    return TaskTag({.id = record.id,
                    .projectId = record.projectId,
                    .name = record.name,
                    .colorValue = quint32(record.colorValue),
                    .sortOrder = record.sortOrder});
}

} // namespace tovrin

/*
 * Supplies the current time in whole seconds, with milliseconds dropped.
 */
#include "features/projects/domain/project_repository.h"

namespace tovrin {

QDateTime currentProjectTime() { return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()); }

} // namespace tovrin

#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace tovrin {

class ProjectRolesLoader;
class SyncStatusNotifier;

// Runs a step started from QML to its end; a failure it lets through is logged with `what`.
void launchTeamStep(QCoro::Task<> step, QString what);
// A resync from scratch through the status, while the status lives.
std::function<QCoro::Task<bool>()> resyncThrough(const std::shared_ptr<SyncStatusNotifier> &status);
// Asks the roles loader for a new load without waiting, while the loader lives.
std::function<void()> invalidateThrough(const std::shared_ptr<ProjectRolesLoader> &roles);

} // namespace tovrin

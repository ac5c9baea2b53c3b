#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/app_logger.h"

#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QPointer>
#include <QTimer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace tovrin {

class ProjectService;
class SyncStatusNotifier;

// Runs a step started from QML to its end; a failure it lets through is logged with `what`.
void launchTeamStep(QCoro::Task<> step, QString what);
// Runs a change started from QML; `done` is called with its sentence, or "" when it gives none.
// A failure it lets through is logged with `what` and answered with a general sentence.
void runTeamChange(QCoro::Task<std::optional<QString>> change, const QJSValue &done, QString what);
// A resync from scratch through the status, while the status lives.
std::function<QCoro::Task<bool>()> resyncThrough(const std::shared_ptr<SyncStatusNotifier> &status);
// A project's own name on this device, while the service lives; nothing for a project not here.
std::function<QCoro::Task<std::optional<QString>>(QString projectId)> ownProjectName(const std::shared_ptr<ProjectService> &projects);
// Runs `reload` after the next frame, on every return to the window and whenever the last sync
// time changes, for as long as `owner` lives.
void reloadWhileShown(QObject *owner, SyncStatusNotifier *status, std::function<void()> reload);
// The state container of the item's engine; a warning naming `what` without one.
ProviderContainer *teamContainerOf(QObject *item, const char *what);

// The key's member of the family for the item's page, loaded after the first frame; null (with a
// warning naming `what`) when it cannot be had.
template <class Notifier>
QPointer<Notifier> attachLoaded(QObject *item, const ProviderFamily<QString, Notifier> &family, const QString &key, const char *what) {
    ProviderContainer *container = teamContainerOf(item, what);
    if (!container)
        return nullptr;
    QPointer<Notifier> notifier;
    try {
        notifier = container->get(family, key).get();
    } catch (...) {
        AppLogger::warn(QLatin1String(what) + QStringLiteral(": ") + AppLogger::describe(std::current_exception()));
        return nullptr;
    }
    QTimer::singleShot(0, notifier.data(), [notifier] {
        if (notifier)
            notifier->startLoad();
    });
    return notifier;
}

} // namespace tovrin

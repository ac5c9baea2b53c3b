/*
 * Carries the asynchronous steps of the teams pages. Tasks started from QML are awaited here so
 * that a throw ends in the log, and a change also reports its sentence to a QML callback. Other
 * helpers wrap a service in a function that holds it weakly, tie reloading to an owner's life, and
 * find the engine's state container.
 */
#include "features/teams/presentation/team_steps.h"

#include "core/providers/qml_container.h"
#include "core/sync/sync_status_notifier.h"
#include "core/utils/app_logger.h"
#include "features/projects/domain/services/project_service.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

namespace tovrin {

void launchTeamStep(QCoro::Task<> step, QString what) {
    // The lambda captures nothing: its parameters are moved into the coroutine frame and so
    // outlive this call, where captures would die with the temporary lambda at the first
    // suspension.
    [](QCoro::Task<> running, QString what) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (...) {
            AppLogger::warn(what + QStringLiteral(" failed: ") + AppLogger::describe(std::current_exception()));
        }
    }(std::move(step), std::move(what));
}

void runTeamChange(QCoro::Task<std::optional<QString>> change, const QJSValue &done, QString what) {
    [](QCoro::Task<std::optional<QString>> running, QJSValue done, QString what) -> QCoro::Task<> {
        QString failure;
        try {
            // A change that gives nothing becomes "", which is how the callback tells success from
            // a sentence to show.
            failure = (co_await running).value_or(QString());
        } catch (...) {
            AppLogger::warn(what + QStringLiteral(" failed: ") + AppLogger::describe(std::current_exception()));
            failure = QStringLiteral("Something went wrong. Try again.");
        }
        if (done.isCallable())
            done.call({QJSValue(failure)});
    }(std::move(change), done, std::move(what));
}

std::function<QCoro::Task<bool>()> resyncThrough(const std::shared_ptr<SyncStatusNotifier> &status) {
    std::weak_ptr<SyncStatusNotifier> weak = status;
    return [weak]() -> QCoro::Task<bool> {
        // The strong reference stays in the coroutine frame, so the status lives until the resync
        // ends. The capture itself is read only before the first suspension.
        const auto s = weak.lock();
        if (!s)
            co_return false;
        auto resyncing = s->resyncFromScratch();
        co_return co_await resyncing;
    };
}

std::function<QCoro::Task<std::optional<QString>>(QString projectId)> ownProjectName(const std::shared_ptr<ProjectService> &projects) {
    std::weak_ptr<ProjectService> weak = projects;
    return [weak](QString id) -> QCoro::Task<std::optional<QString>> {
        const auto service = weak.lock();
        if (!service)
            co_return std::nullopt;
        auto finding = service->findById(std::move(id));
        const std::optional<Project> project = co_await finding;
        if (!project)
            co_return std::nullopt;
        co_return project->name();
    };
}

void reloadWhileShown(QObject *owner, SyncStatusNotifier *status, std::function<void()> reload) {
    // The slot's copy of the lambda is const, so the last seen time sits in a shared cell that it
    // can still update.
    auto lastSyncedAt = std::make_shared<std::optional<QDateTime>>(status->state().lastSyncedAt);
    QObject::connect(status, &SyncStatusNotifier::stateChanged, owner, [reload, lastSyncedAt, s = QPointer<SyncStatusNotifier>(status)] {
        // The status signals other changes too. With 10:00 stored, a signal that still says 10:00
        // is skipped, and one that says 10:05 reloads once.
        if (!s || s->state().lastSyncedAt == *lastSyncedAt)
            return;
        *lastSyncedAt = s->state().lastSyncedAt;
        // The new time is stored first, so a status change raised from inside the reload does not
        // start another for the same time.
        reload();
    });
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, owner, [reload](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            reload();
    });
    // A zero timer waits for control to return to the event loop, and `owner` as its context drops
    // the call if the owner is gone by then.
    QTimer::singleShot(0, owner, reload);
}

ProviderContainer *teamContainerOf(QObject *item, const char *what) {
    ProviderContainer *container = installedContainer(qmlEngine(item));
    if (!container)
        AppLogger::warn(QLatin1String(what) + QStringLiteral(": no state container"));
    return container;
}

} // namespace tovrin

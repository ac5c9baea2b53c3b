#include "app/tovrin_app_state.h"

#include "app/app_link_receiver.h"
#include "app/startup_probe.h"
#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "core/utils/work_in_flight.h"
#include "features/account/account_providers.h"
#include "features/account/account_ui_providers.h"
#include "features/account/presentation/auth_notifier.h"
#include "features/onboarding/presentation/app_update_notifier.h"
#include "features/repos/repos_providers.h"
#include "features/tasks/attachment_export_providers.h"
#include "features/teams/domain/app_link_usecases.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlExpression>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickWindow>

#include <exception>

namespace tovrin {
namespace {

// Ids from links become page locations and, later, server paths: UUIDs and plain tokens only.
QCoro::Task<> startSync(std::shared_ptr<SyncStatusNotifier> status) {
    try {
        auto sync = status->syncNow();
        co_await sync;
    } catch (...) {
        AppLogger::warn(QStringLiteral("Resume sync failed: ") + AppLogger::describe(std::current_exception()));
    }
}

// Held as work the close waits for (within its bound): a short first start still tells them.
QCoro::Task<> settleOwedRevocations(std::shared_ptr<SessionManager> sessions, WorkInFlight::Hold) {
    auto settling = sessions->settleRevocations();
    co_await settling;
}

} // namespace

const Provider<std::function<void()>> appResumeSyncProvider{
    QStringLiteral("appResumeSyncProvider"), [](ProviderContainer &c) {
        std::weak_ptr<SyncStatusNotifier> status = c.get(syncStatusProvider);
        return std::make_shared<std::function<void()>>([status] {
            if (auto s = status.lock())
                startSync(std::move(s));
        });
    }};

TovrinAppState::TovrinAppState(QObject *parent) : QObject(parent) {}

TovrinAppState::~TovrinAppState() { leaveScreen(); }

void TovrinAppState::setScope(AppScope *scope) {
    if (m_scope == scope)
        return;
    m_scope = scope;
    emit readyChanged();
    start();
}

void TovrinAppState::setView(QQuickItem *view) {
    if (m_view == view)
        return;
    m_view = view;
    emit readyChanged();
    start();
}

void TovrinAppState::componentComplete() {
    m_complete = true;
    start();
}

void TovrinAppState::start() {
    if (m_started || !m_complete || !m_scope || !m_view)
        return;
    m_started = true;
    StartupProbe::mark(QStringLiteral("root created"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ProviderContainer &container = m_scope->container();
    // Screens reach their state holders through the container of the engine that shows them.
    if (QQmlEngine *engine = qmlEngine(this))
        installContainer(*engine, m_scope, container);
    try {
        m_router = container.get(routerProvider);
        QQmlEngine::setObjectOwnership(m_router.get(), QQmlEngine::CppOwnership);
        m_syncRefresh = std::make_unique<SyncRefresh>(container.get(syncStatusProvider), container.get(toastSinkProvider));
        QQmlEngine::setObjectOwnership(m_syncRefresh.get(), QQmlEngine::CppOwnership);
    } catch (...) {
        AppLogger::warn(QStringLiteral("The application root could not start: ") + AppLogger::describe(std::current_exception()));
    }
    try {
        m_themeController = container.get(themeControllerProvider);
        QQmlEngine::setObjectOwnership(m_themeController.get(), QQmlEngine::CppOwnership);
    } catch (...) {
        AppLogger::warn(QStringLiteral("The theme choice is not available: ") + AppLogger::describe(std::current_exception()));
    }
    emit servicesChanged();
    emit readyChanged();

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &TovrinAppState::didChangeAppLifecycleState);
    // A zone change (travel, a settings change) is rare; a minute's delay is fine.
    m_zoneCheck.setInterval(std::chrono::minutes(1));
    connect(&m_zoneCheck, &QTimer::timeout, this, [this] { m_zone.follow(); });
    m_zoneCheck.start();
    try {
        m_links = container.get(appLinkReceiverProvider);
        QPointer<TovrinAppState> self(this);
        m_links->subscribe([self](const QUrl &uri) {
            if (self)
                self->handleAppLink(uri);
        });
    } catch (...) {
        AppLogger::warn(QStringLiteral("App links are not received: ") + AppLogger::describe(std::current_exception()));
    }
    try {
        m_updates = container.get(appUpdateProvider);
        connect(m_updates.get(), &AppUpdateNotifier::stateChanged, this, &TovrinAppState::updateOfferedChanged);
    } catch (...) {
        AppLogger::warn(QStringLiteral("Updates are not offered: ") + AppLogger::describe(std::current_exception()));
    }
    afterNextFrame([this] {
        StartupProbe::mark(QStringLiteral("root frame ") + StartupProbe::routeOf(m_router ? m_router->location() : QString()));
        // Whether an update is on offer, asked once the root has drawn.
        if (m_updates)
            m_updates->check();
        runFirstFrameWork();
    });
}

bool TovrinAppState::updateOffered() const { return m_updates && m_updates->hasDecision(); }

bool TovrinAppState::shownDark() const {
    // Read as the root's own bindings read it, through the root's context.
    QQmlContext *context = m_view ? qmlContext(m_view) : nullptr;
    if (!context)
        return false;
    QQmlExpression dark(context, m_view, QStringLiteral("Theme.dark"));
    return dark.evaluate().toBool();
}

bool TovrinAppState::onScreen() const { return !m_left && m_view && m_view->window(); }

void TovrinAppState::afterNextFrame(std::function<void()> action) {
    if (m_left || !m_view)
        return;
    QPointer<TovrinAppState> self(this);
    QQuickWindow *window = m_view->window();
    if (!window) {
        // Not placed in a window yet: the next frame is the window's first.
        connect(
            m_view, &QQuickItem::windowChanged, this,
            [self, action](QQuickWindow *w) {
                if (self && w)
                    self->afterNextFrame(action);
            },
            Qt::SingleShotConnection);
        return;
    }
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [self, action] {
            if (self && self->onScreen())
                action();
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    window->update();
}

QCoro::Task<> TovrinAppState::runFirstFrameWork() {
    QPointer<TovrinAppState> self(this);
    // A failing step must not keep the later ones (the sync status above all) from running.
    const auto guarded = [self](QString step, std::function<QCoro::Task<>(ProviderContainer &)> work)
        -> QCoro::Task<bool> {
        if (!self || !self->m_scope || self->m_left)
            co_return false;
        try {
            auto task = work(self->m_scope->container());
            co_await task;
        } catch (...) {
            AppLogger::warn(QStringLiteral("First-frame work: ") + step + QStringLiteral(" failed: ") +
                            AppLogger::describe(std::current_exception()));
        }
        co_return bool(self);
    };

    auto init = guarded(QStringLiteral("reminder service"), [](ProviderContainer &c) -> QCoro::Task<> {
        auto reminders = c.get(reminderServiceProvider);
        auto task = reminders->init();
        co_await task;
    });
    if (!co_await init)
        co_return;
    auto tapHandler = guarded(QStringLiteral("notification taps"), [self](ProviderContainer &c) -> QCoro::Task<> {
        c.read(reminderServiceProvider).setOnNotificationTap([self](const NotificationPayload &payload) {
            if (self)
                self->handleNotificationTap(payload);
        });
        co_return;
    });
    if (!co_await tapHandler)
        co_return;
    auto reminderSync = guarded(QStringLiteral("reminder sync"), [](ProviderContainer &c) -> QCoro::Task<> {
        auto notifier = c.get(reminderSyncProvider);
        auto task = notifier->syncNow();
        co_await task;
    });
    if (!co_await reminderSync)
        co_return;
    // A sign-out confirmed before the program last ended, and not finished then, is finished
    // now; until it is, the stored session is no one's, so neither the claim below nor a sync
    // can use it. Not awaited: a slow keyring must not hold up the rest.
    auto pendingSignOut = guarded(QStringLiteral("pending sign-out"), [](ProviderContainer &c) -> QCoro::Task<> {
        // Sign-outs the account did not hear of before (kept in the keyring) are told now, before
        // any other account call; not awaited either: an account out of reach must not hold up
        // the start. Account calls made meanwhile wait for this one try.
        settleOwedRevocations(c.get(sessionManagerProvider), c.get(workInFlightProvider)->hold());
        if (c.get(authServiceProvider)->pendingSignOut())
            c.get(authFormProvider)->finishPendingSignOut();
        co_return;
    });
    if (!co_await pendingSignOut)
        co_return;
    // A session stored over data its account does not own (the data folder was lost or replaced)
    // takes that data, as a sign-in would; otherwise nothing would sync while the page says
    // signed in.
    auto claim = guarded(QStringLiteral("account data"), [](ProviderContainer &c) -> QCoro::Task<> {
        auto service = c.get(authServiceProvider);
        auto task = service->claimForStoredSession();
        co_await task;
    });
    if (!co_await claim)
        co_return;
    auto syncStatus = guarded(QStringLiteral("sync status"), [](ProviderContainer &c) -> QCoro::Task<> {
        auto status = c.get(syncStatusProvider);
        auto task = status->onSessionChanged();
        co_await task;
    });
    if (!co_await syncStatus)
        co_return;
    // Exports are shared as soon as they are written; a day later nothing still reads them.
    auto exports = guarded(QStringLiteral("old exports"), [](ProviderContainer &c) -> QCoro::Task<> {
        c.get(attachmentFolderSweeperProvider)->start();
        c.get(attachmentFileStoreProvider)->removeExportsOlderThan(QDateTime::currentDateTime().addDays(-1));
        co_return;
    });
    if (!co_await exports)
        co_return;
    m_firstFrameWorkDone = true;
    StartupProbe::mark(QStringLiteral("first-frame work done"));
    AppLogger::info(QStringLiteral("Appearance=") + (shownDark() ? QStringLiteral("dark") : QStringLiteral("light")));
    emit firstFrameWorkFinished();
}

void TovrinAppState::handleAppLink(const QUrl &uri) {
    if (!m_router || !m_scope || m_left)
        return;
    // The value goes into the location as one encoded segment, whatever it holds; the page it
    // opens says itself when it cannot use it (an invitation or release that cannot be opened),
    // so a damaged link never does nothing.
    const auto pushAfterFrame = [this](const QString &name, const QString &key, const QString &value) {
        afterNextFrame([this, name, key, value] { m_router->pushNamed(name, QMap<QString, QString>{{key, value}}); });
    };
    if (const auto token = AppLinkUsecases::inviteToken(uri)) {
        pushAfterFrame(QStringLiteral("invite"), QStringLiteral("token"), *token);
        return;
    }
    if (const auto id = AppLinkUsecases::releaseId(uri)) {
        pushAfterFrame(QStringLiteral("release"), QStringLiteral("id"), *id);
        return;
    }
    try {
        if (m_scope->container().read(githubAuthorizationReturnProvider).receive(uri))
            afterNextFrame([this] { m_router->go(QStringLiteral("/repos")); });
    } catch (...) {
        AppLogger::warn(QStringLiteral("An app link could not be routed: ") + AppLogger::describe(std::current_exception()));
    }
}

void TovrinAppState::handleNotificationTap(const NotificationPayload &payload) {
    if (!m_router || m_left)
        return;
    const QString type = payload.value(QStringLiteral("type"));
    if (type == QLatin1String("block")) {
        m_router->go(QStringLiteral("/planner"));
    } else if (type == QLatin1String("task")) {
        const QString projectId = payload.value(QStringLiteral("projectId"));
        if (!projectId.isEmpty())
            m_router->pushNamed(QStringLiteral("project-detail"), QMap<QString, QString>{{QStringLiteral("id"), projectId}});
    }
}

void TovrinAppState::handleNotificationTap(const QVariantMap &payload) {
    NotificationPayload p;
    for (auto it = payload.cbegin(); it != payload.cend(); ++it)
        p.insert(it.key(), it.value().toString());
    handleNotificationTap(p);
}

void TovrinAppState::didChangeAppLifecycleState(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive || !m_scope || m_left)
        return;
    m_zone.follow();
    try {
        m_scope->container().read(appResumeSyncProvider)();
    } catch (...) {
        AppLogger::warn(QStringLiteral("Resume sync failed: ") + AppLogger::describe(std::current_exception()));
    }
}

void TovrinAppState::leaveScreen() {
    if (m_left)
        return;
    m_left = true;
    m_zoneCheck.stop();
    if (m_links)
        m_links->unsubscribe();
    disconnect(qGuiApp, nullptr, this, nullptr);
}

} // namespace tovrin

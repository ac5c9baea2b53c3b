#pragma once

#include "app/app_scope.h"
#include "core/platform/local_time_zone.h"
#include "core/refresh/sync_refresh.h"
#include "core/router/router.h"
#include "core/theme/theme_controller.h"
#include "core/sync/sync_status_notifier.h"
#include "features/planner/planner_providers.h"
#include "core/utils/toast_sink.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tovrin {

class AppLinkReceiver;
class AppUpdateNotifier;

// Asks the sync status for one sync now and does not wait for it.
extern const Provider<std::function<void()>> appResumeSyncProvider;

// The application root's work that belongs to no screen: it routes app links and reminder taps,
// asks for a sync on every return to the foreground, runs the first-frame work once, and keeps
// local times in the system's zone when that changes while the program runs.
class TovrinAppState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(tovrin::AppScope *scope READ scope WRITE setScope NOTIFY readyChanged)
    // The root's view: after-frame work runs only while it is on screen.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY readyChanged)
    Q_PROPERTY(tovrin::Router *router READ router NOTIFY readyChanged)
    Q_PROPERTY(tovrin::SyncRefresh *syncRefresh READ syncRefresh NOTIFY servicesChanged)
    // The user's theme choice; null when the scope has no preferences.
    Q_PROPERTY(tovrin::ThemeController *themeController READ themeController NOTIFY servicesChanged)
    // An update is on offer: the root then builds the update offer (asked after its first frame).
    Q_PROPERTY(bool updateOffered READ updateOffered NOTIFY updateOfferedChanged)
public:
    explicit TovrinAppState(QObject *parent = nullptr);
    ~TovrinAppState() override;

    AppScope *scope() const { return m_scope; }
    void setScope(AppScope *scope);
    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    Router *router() const { return m_router.get(); }
    SyncRefresh *syncRefresh() const { return m_syncRefresh.get(); }
    ThemeController *themeController() const { return m_themeController.get(); }
    bool updateOffered() const;

    void classBegin() override {}
    void componentComplete() override;

    // Invitation and release links push their page, a GitHub return shows the Repos tab, after
    // the next frame; anything else is ignored. Ids from links must look like ids.
    Q_INVOKABLE void handleAppLink(const QUrl &uri);
    // "block" shows the planner tab; "task" with a project id pushes that project's page.
    void handleNotificationTap(const NotificationPayload &payload);
    Q_INVOKABLE void handleNotificationTap(const QVariantMap &payload);
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    // Each step is awaited before the next; a failing step is logged and the next still runs.
    QCoro::Task<> runFirstFrameWork();
    bool firstFrameWorkDone() const { return m_firstFrameWorkDone; }
    // Whether the window shows the dark theme now (logged once the first frame's work is done).
    bool shownDark() const;

    // The root leaves the screen: links and lifecycle are no longer followed, late work is dropped.
    Q_INVOKABLE void leaveScreen();

signals:
    void readyChanged();
    // The refresher and the theme choice, announced before the router: the first pages are then
    // made with both in place, not made again when they arrive.
    void servicesChanged();
    void firstFrameWorkFinished();
    void updateOfferedChanged();

private:
    void start();
    bool onScreen() const;
    void afterNextFrame(std::function<void()> action);

    QPointer<AppScope> m_scope;
    QPointer<QQuickItem> m_view;
    bool m_complete = false;
    bool m_started = false;
    bool m_left = false;
    bool m_firstFrameWorkDone = false;
    std::shared_ptr<Router> m_router;
    std::shared_ptr<AppLinkReceiver> m_links;
    std::unique_ptr<SyncRefresh> m_syncRefresh;
    std::shared_ptr<ThemeController> m_themeController;
    std::shared_ptr<AppUpdateNotifier> m_updates;
    LocalTimeZone m_zone;
    QTimer m_zoneCheck;
};

} // namespace tovrin

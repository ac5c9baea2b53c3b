/*
 * Builds the application root for a test in two stages. The constructor initialises the
 * preferences database and makes a scope whose providers are overridden with fakes and recorders;
 * load then puts the QML root into the harness window. The state, router and item lookups search
 * from that root each time, so without one they give null. The fakes for sync status, reminders
 * and reminder sync share one log, which lets a test check the order of their steps.
 */
#pragma once

#include "app/app_link_receiver.h"
#include "app/app_scope.h"
#include "app/frame_fakes.h"
#include "app/tovrin_app_state.h"
#include "core/database/database_providers.h"
#include "core/database/local_database.h"
#include "core/models/app_bootstrap.h"
#include "support/coro.h"
#include "support/qml_harness.h"
#include "support/temp_app_data.h"

#include <QQmlProperty>

namespace tovrin::test {

// The application root on a container with fakes, loaded into a window of the given size.
struct AppFixture {
    // `extra` adds to (or replaces) the fakes: a configuration facade, a link launcher.
    explicit AppFixture(bool onboarded = true, SyncActivity activity = SyncActivity::LocalOnly, bool failReminderInit = false,
                        std::vector<ProviderOverride> extra = {})
        : sync(std::make_shared<FakeSyncStatus>(activity, log)) {
        // Awaited first, so the scope is built on a database whose initialisation has finished.
        await(preferences->init());
        std::vector<ProviderOverride> overrides{
            ProviderOverride::of(localDatabaseProvider, preferences),
            ProviderOverride::of(appBootstrapProvider, std::make_shared<AppBootstrap>(AppBootstrap{onboarded})),
            ProviderOverride::of(syncStatusProvider, std::static_pointer_cast<SyncStatusNotifier>(sync)),
            ProviderOverride::of(toastSinkProvider, std::static_pointer_cast<ToastSink>(toasts)),
            ProviderOverride::of(appLinkReceiverProvider, links),
            ProviderOverride::of(reminderServiceProvider,
                                 std::static_pointer_cast<ReminderService>(
                                     std::make_shared<FakeReminderService>(log, failReminderInit))),
            ProviderOverride::of(reminderSyncProvider, std::static_pointer_cast<ReminderSyncNotifier>(reminderSync)),
        };
        // Appended after the fakes, so an extra override for the same provider comes later in the
        // list.
        for (ProviderOverride &o : extra)
            overrides.push_back(std::move(o));
        scope = std::make_unique<AppScope>(std::move(overrides));
    }

    bool load(QSize size = {1280, 800}, bool dark = false) {
        if (!ui.load(QUrl("qrc:/Tovrin/App/TovrinApp.qml"), {{"scope", QVariant::fromValue(scope.get())}}, size))
            return false;
        ui.setDarkTheme(dark);
        // A root that loaded but has no state object or router also counts as a failed load.
        return state() && router();
    }

    TovrinAppState *state() const { return ui.root() ? ui.root()->findChild<TovrinAppState *>() : nullptr; }
    Router *router() const { return state() ? state()->router() : nullptr; }
    bool waitForFirstFrameWork() {
        return ui.waitFor([&] { return state() && state()->firstFrameWorkDone(); });
    }
    // The page a route shows: the visible item with that objectName.
    bool shows(const QString &objectName) {
        // An item's visibility includes its parents', so a page kept alive under a hidden parent
        // does not count as shown.
        QQuickItem *item = find(objectName);
        return item && item->isVisible();
    }
    // Through the visual tree only: quicker than the harness's search on a tree this deep.
    QQuickItem *find(const QString &objectName) const { return findIn(qobject_cast<QQuickItem *>(ui.root()), objectName); }
    // Searches depth first and gives the first match, testing the item itself before its children.
    static QQuickItem *findIn(QQuickItem *item, const QString &objectName) {
        if (!item)
            return nullptr;
        if (item->objectName() == objectName)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *hit = findIn(child, objectName))
                return hit;
        return nullptr;
    }
    // A missing item gives an empty text, the same as an item whose text is empty.
    QString text(const QString &objectName) { return QQmlProperty::read(find(objectName), "text").toString(); }

    TempAppData appData;
    std::shared_ptr<LocalDatabase> preferences = std::make_shared<LocalDatabase>();
    // Declared before the sync fake, whose construction in the initialiser list already uses it.
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    std::shared_ptr<FakeSyncStatus> sync;
    std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
    std::shared_ptr<AppLinkReceiver> links = std::make_shared<AppLinkReceiver>();
    std::shared_ptr<FakeReminderSync> reminderSync = std::make_shared<FakeReminderSync>(log);
    std::unique_ptr<AppScope> scope;
    // Declared after the scope, so it is destroyed first and the loaded QML never outlives the
    // scope it was given.
    QmlHarness ui;
};

} // namespace tovrin::test

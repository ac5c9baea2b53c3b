/*
 * Puts the planner's state holder and a toast recorder into a QML engine, so that tests can load
 * the planner screen on real data and read its items by object name. SetUp builds from the bottom
 * up: database, services, reminders, notifier, model testers, and then the container that QML
 * sees. A test usually plans its blocks, loads the screen and reads properties from it.
 */
#pragma once

#include "core/providers/qml_container.h"
#include "core/refresh/sync_refresh.h"
#include "core/sync/sync_status_notifier.h"
#include "core/utils/toast_sink.h"
#include "core/theme/app_fonts.h"
#include "core/utils/toasts.h"
#include "fake_scheduler.h"
#include "features/planner/presentation/planner_notifier.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_providers.h"
#include "planner_store_fixture.h"
#include "support/qml_harness.h"

#include <QAbstractItemModelTester>
#include <QQmlProperty>

namespace tovrin::test {

// The planner's state holder on a real database, its clock standing at Wednesday 29 April 2026,
// installed on a QML harness with a toast recorder.
class PlannerUiFixture : public PlannerStoreFixture {
public:
    void SetUp() override {
        PlannerStoreFixture::SetUp();
        registerAppFonts();
        // The service refuses blocks of an unknown project, so p2 must exist before planTheWeek
        // uses it.
        exec(*db, "INSERT INTO projects (id, key, name, color_value, status, sort_order, created_at, updated_at) "
                  "VALUES ('p2', 'OPS', 'Operations', 4293467747, 'active', 1, 0, 0)");
        // Overriding the database provider makes the task and project services taken from this
        // container work on the fixture's database.
        services = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{ProviderOverride::of(appDatabaseProvider, db)});
        reminders = std::make_shared<ReminderSyncNotifier>(std::make_shared<ReminderService>(scheduler), service,
                                                           services->get(taskServiceProvider),
                                                           services->get(projectServiceProvider));
        notifier = std::make_shared<PlannerNotifier>(service, projects, reminders, [this] { return now; });
        // The testers check the models' indexes and row counts on each change they signal, so they
        // are attached before a test adds blocks.
        daysTester = std::make_unique<QAbstractItemModelTester>(notifier->daysModel());
        cardsTester = std::make_unique<QAbstractItemModelTester>(notifier->occurrencesModel());
        // A second container gives QML this very notifier, so what a test does to it shows on the
        // screen.
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{ProviderOverride::of(plannerNotifierProvider, notifier)});
        installContainer(ui.engine(), &ui.engine(), *container);
        Toasts::installFor(ui.engine(), &toasts);
    }

    // Monday and Wednesday 9–11, Friday 8–10 every week, and Wednesday 13:00–14:30 once: 7.5 hours.
    void planTheWeek() {
        // Weekdays count from Monday as 1. In minutes the week is 2 × 120 + 120 + 90 = 450, which
        // is 7.5 hours.
        ASSERT_TRUE(await(service->create("p1", {1, 3}, 540, 660, QDate(2026, 4, 6), std::nullopt)));
        ASSERT_TRUE(await(service->create("p2", {5}, 480, 600, QDate(2026, 4, 6), std::nullopt)));
        // Starting and ending on the same Wednesday leaves the block a single occurrence.
        ASSERT_TRUE(await(service->create("p2", {3}, 780, 870, QDate(2026, 4, 29), QDate(2026, 4, 29))));
        // Blocks reach the notifier later, through the event loop, so the helper returns only when
        // all three are there.
        ASSERT_TRUE(ui.waitFor([&] { return notifier->blocks().size() == 3; }));
    }

    bool loadScreen(QSize size) {
        return ui.load(QUrl(QStringLiteral("qrc:/Tovrin/Planner/qml/PlannerScreen.qml")),
                       {{QStringLiteral("refresher"), QVariant::fromValue(&refresher)}}, size) != nullptr;
    }
    // A missing item gives a marker text, so the comparison fails with a readable message and no
    // null pointer is read.
    QString read(const QString &objectName, const char *property = "text") {
        QObject *item = ui.findObject(objectName);
        return item ? QQmlProperty::read(item, property).toString() : QStringLiteral("<missing>");
    }

    Toasts toasts{nullptr};
    SyncRefresh refresher{std::make_shared<SyncStatusNotifier>(), std::make_shared<ToastSink>()};
    std::shared_ptr<FakeScheduler> scheduler = std::make_shared<FakeScheduler>();
    std::unique_ptr<ProviderContainer> services;
    std::shared_ptr<ReminderSyncNotifier> reminders;
    std::shared_ptr<PlannerNotifier> notifier;
    // The testers watch models that belong to the notifier. Members are destroyed in reverse
    // order, so they go before it.
    std::unique_ptr<QAbstractItemModelTester> daysTester;
    std::unique_ptr<QAbstractItemModelTester> cardsTester;
    std::unique_ptr<ProviderContainer> container;
    // Last, so the screen goes before everything it shows.
    QmlHarness ui;
};

} // namespace tovrin::test

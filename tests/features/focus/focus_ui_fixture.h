/*
 * Sets up everything a focus screen test needs: a seeded database, a live notifier and a QML
 * engine that can see both it and a toast recorder. SetUp runs in a fixed order, because the
 * notifier takes services from the first container and the second container takes the finished
 * notifier. A test then calls loadScreen and reads the result by object name through textOf and
 * visible.
 */
#pragma once

#include "core/db/app_database.h"
#include "core/providers/qml_container.h"
#include "core/theme/app_fonts.h"
#include "core/utils/toasts.h"
#include "features/focus/focus_providers.h"
#include "features/focus/presentation/focus_notifier.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_providers.h"
#include "focus_fixtures.h"
#include "support/qml_harness.h"

#include <QQmlProperty>

namespace tovrin::test {

// The focus state holder on a real database, its clock standing at `now` and ticking every
// 10 ms, installed on a QML harness with a toast recorder.
class FocusUiFixture : public FocusStoreFixture {
public:
    void SetUp() override {
        FocusStoreFixture::SetUp();
        registerAppFonts();
        exec(*db, QStringLiteral("UPDATE projects SET name = 'Tovrin Desktop', sort_order = 0, color_value = 4280640491 WHERE id = 'p1'"));
        exec(*db, QStringLiteral("UPDATE projects SET name = 'Other work', sort_order = 1, color_value = 4293935954 WHERE id = 'p2'"));
        addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1, QStringLiteral("Polish the timer card"));
        addTask(QStringLiteral("t2"), QStringLiteral("p1"), 2, QStringLiteral("Write release notes"));
        addTask(QStringLiteral("t3"), QStringLiteral("p1"), 3, QStringLiteral("Ship the build"), QStringLiteral("done"));
        addTask(QStringLiteral("t4"), QStringLiteral("p2"), 1, QStringLiteral("Second project's task"));

        // Holds the base fixture's database and focus service, so whatever this container builds
        // on those providers works on the same rows the test writes.
        services = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{ProviderOverride::of(appDatabaseProvider, db),
                                          ProviderOverride::of(focusServiceProvider, service)});
        // The clock lambda reads the member at each call, so a test that assigns now shifts the
        // notifier's time without rebuilding it.
        notifier = std::make_shared<FocusNotifier>(service, services->get(projectServiceProvider),
                                                   services->get(taskServiceProvider), [this] { return now; },
                                                   std::chrono::milliseconds(10));
        // The engine gets this container, not the services one; its single override makes QML
        // share the very notifier the test holds.
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{ProviderOverride::of(focusNotifierProvider, notifier)});
        installContainer(ui.engine(), &ui.engine(), *container);
        Toasts::installFor(ui.engine(), &toasts);
    }

    // The number also serves as the sort order, so tasks of one project line up in the order of
    // their numbers.
    void addTask(const QString &id, const QString &projectId, int number, const QString &title,
                 const QString &status = QStringLiteral("todo")) {
        exec(*db,
             QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, "
                            "depth, sort_order, created_at, updated_at) VALUES (?, ?, ?, 'abc', ?, ?, 'none', '/', 0, ?, 0, 0)"),
             {id, projectId, qint64(number), title, status, qint64(number)});
    }

    // False means the harness gave back no root object; tests should assert on it before looking
    // up items.
    bool loadScreen(QSize size, const QString &form = QStringLiteral("tab"), const QString &projectId = QString()) {
        return ui.load(QUrl(QStringLiteral("qrc:/Tovrin/Focus/qml/FocusScreen.qml")),
                       {{QStringLiteral("form"), form}, {QStringLiteral("projectId"), projectId}}, size) != nullptr;
    }

    // A missing item gives a marker text instead of an empty string, so a wrong object name can't
    // pass for an empty label.
    QString textOf(const QString &objectName) {
        QObject *item = ui.findObject(objectName);
        return item ? QQmlProperty::read(item, QStringLiteral("text")).toString() : QStringLiteral("<missing>");
    }
    // False for an absent item as well as a hidden one, and also when an ancestor is hidden, since
    // isVisible reports the effective state.
    bool visible(const QString &objectName) {
        QQuickItem *item = ui.find(objectName);
        return item && item->isVisible();
    }

    QmlHarness ui;
    Toasts toasts{nullptr};
    std::unique_ptr<ProviderContainer> services;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<FocusNotifier> notifier;
};

} // namespace tovrin::test

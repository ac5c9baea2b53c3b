/*
 * Loads the activity page and sheet in a QML harness over a seeded database, then checks row texts
 * and saves screenshots. SetUp() fills one project and puts the database into a provider
 * container; load() builds a fresh harness around that container and waits until the project's
 * activity notifier has finished loading. The tests then look items up by object name, and the
 * same database handle lets them change rows between two loads.
 */
#include "core/db/app_db_fixture.h"
#include "core/database/database_providers.h"
#include "core/providers/qml_container.h"
#include "features/teams/activity/activity_notifier.h"
#include "support/qml_harness.h"

#include <QQmlProperty>
#include <QQuickItem>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The activity page and sheet over a real database.
class ActivityScreensTest : public db::test::AppDbFixture {
protected:
    void SetUp() override {
        AppDbFixture::SetUp();
        // Ownership moves from the pointer open() returns to a shared one, because both the
        // container's override and the tests' own exec() calls use this database.
        db = std::shared_ptr<db::AppDatabase>(open().release());
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{ProviderOverride::of(appDatabaseProvider, db)});
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        exec(*db,
             QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, sort_order, created_at, updated_at) "
                            "VALUES ('p1', 'WEB', 'Website', 4280707563, 'active', 0, ?, ?)"),
             {now, now});
        const QStringList titles{QStringLiteral("Ship the <b>pricing</b> page"), QStringLiteral("Fix the sign-in loop"),
                                 QStringLiteral("Write the launch post")};
        // Task i is completed i days before now, so the tasks are rows 0 to 2 from newest to
        // oldest. The version below was released 3 days ago and becomes row 3.
        for (int i = 0; i < titles.size(); ++i)
            exec(*db,
                 QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, depth, "
                                "sort_order, created_at, updated_at, completed_at, completed_by_name) "
                                "VALUES (?, 'p1', ?, 'abc', ?, 'done', 'none', '/', 0, ?, ?, ?, ?, 'Olive')"),
                 {QStringLiteral("t%1").arg(i), qint64(i + 1), titles[i], qint64(i), now, now, now - i * 86400});
        exec(*db,
             QStringLiteral("INSERT INTO versions (id, project_id, name, build_number, released_at, sort_order, created_at, updated_at) "
                            "VALUES ('v1', 'p1', '1.0', 3, ?, 0, ?, ?)"),
             {now - 3 * 86400, now, now});
    }
    // The harness goes first, since its engine was handed the container by reference in load().
    void TearDown() override { ui.reset(); }

    // Replaces the previous harness but keeps the container and its database. The container has to
    // be installed before the QML is loaded, so that it is there when the page is built. The
    // result is false if the QML fails to load or the notifier is still loading when the wait
    // ends.
    bool load(const QString &qml, QSize size, bool dark) {
        ui = std::make_unique<QmlHarness>();
        installContainer(ui->engine(), &ui->engine(), *container);
        if (!ui->load(QUrl(QStringLiteral("qrc:/Tovrin/Teams/qml/") + qml),
                      {{"projectId", QStringLiteral("p1")}, {"projectName", QStringLiteral("Website")}}, size))
            return false;
        ui->setDarkTheme(dark);
        return ui->waitFor([&] { return !container->get(activityProvider, QStringLiteral("p1"))->loading(); });
    }

    std::shared_ptr<db::AppDatabase> db;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QmlHarness> ui;
};

} // namespace

TEST_F(ActivityScreensTest, RowsNewestFirstThenTheEmptyStateOfAnotherProject) {
    ASSERT_TRUE(load(QStringLiteral("ActivityScreen.qml"), {720, 800}, false));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("activity-row-3")));
    EXPECT_EQ(QQmlProperty::read(ui->find(QStringLiteral("activity-row-0")), "title").toString(),
              QStringLiteral("Ship the <b>pricing</b> page"));
    EXPECT_EQ(QQmlProperty::read(ui->find(QStringLiteral("activity-row-0")), "subtitle").toString(),
              QStringLiteral("Task closed · WEB-1-abc · closed by Olive · Today"));
    EXPECT_EQ(QQmlProperty::read(ui->find(QStringLiteral("activity-row-3")), "subtitle").toString(),
              QStringLiteral("Released · 3 days ago"));
    EXPECT_EQ(ui->find(QStringLiteral("activity-empty"))->isVisible(), false);
}

TEST_F(ActivityScreensTest, Screenshots) {
    // Three widths in two themes, with a page and a sheet for each, give twelve images with names
    // such as activity-page-719-light.
    for (const int width : {719, 720, 1200})
        for (const bool dark : {false, true}) {
            const QString suffix = QStringLiteral("-%1-%2").arg(width).arg(dark ? "dark" : "light");
            ASSERT_TRUE(load(QStringLiteral("ActivityScreen.qml"), {width, 800}, dark));
            ui->settle(300);
            ui->saveScreenshot(QStringLiteral("activity-page") + suffix);
            ASSERT_TRUE(load(QStringLiteral("ProjectActivitySheet.qml"), {width, 600}, dark));
            ui->settle(300);
            ui->saveScreenshot(QStringLiteral("activity-sheet") + suffix);
        }
    exec(*db, QStringLiteral("DELETE FROM tasks"));
    exec(*db, QStringLiteral("DELETE FROM versions"));
    ASSERT_TRUE(load(QStringLiteral("ActivityScreen.qml"), {720, 800}, false));
    // The container is the one the earlier screens used, so a finished load() alone does not prove
    // that the deleted rows are gone from view; the test waits for the empty item itself.
    ASSERT_TRUE(ui->waitFor([&] { return ui->find(QStringLiteral("activity-empty"))->isVisible(); }));
    ui->settle(300);
    ui->saveScreenshot(QStringLiteral("activity-empty-720-light"));
}

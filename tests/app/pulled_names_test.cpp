#include "app/app_fixture.h"
#include "core/db/app_database.h"
#include "core/router/router.h"
#include "core/sync/sync_status_notifier.h"
#include "stand_in_account.h"

#include <gtest/gtest.h>

using tovrin::test::AppFixture;
using tovrin::test::await;

namespace {

// Wraps a row in the envelope of a synced record. The ids stand outside the row as well, so the
// caller passes them twice; a project names itself as its own projectId.
QJsonObject record(const QString &kind, const QString &id, const QJsonObject &data, const QString &projectId, int rev) {
    return {{QStringLiteral("kind"), kind},
            {QStringLiteral("clientId"), id},
            {QStringLiteral("rev"), rev},
            {QStringLiteral("updatedAt"), QStringLiteral("2030-01-01T00:00:00.000Z")},
            {QStringLiteral("projectId"), projectId},
            {QStringLiteral("data"), data}};
}

// The keys are the column names of the projects table. The status goes in unchecked, so a test can
// send a word the program does not know. The colour value is above 2147483647, the most a 32-bit
// int holds, hence the long long literal.
QJsonObject project(const QString &id, const QString &key, const QString &name, const QString &status) {
    return {{QStringLiteral("id"), id},          {QStringLiteral("key"), key},
            {QStringLiteral("name"), name},      {QStringLiteral("color_value"), 4280391411LL},
            {QStringLiteral("status"), status},  {QStringLiteral("next_task_number"), 3},
            {QStringLiteral("sort_order"), 0},   {QStringLiteral("created_at"), 1700000000},
            {QStringLiteral("updated_at"), 1700000000}};
}

QJsonObject task(const QString &id, qint64 number, const QString &title, const QString &status, const QString &priority) {
    return {{QStringLiteral("id"), id},           {QStringLiteral("project_id"), QStringLiteral("p1")},
            {QStringLiteral("number"), number},   {QStringLiteral("key_suffix"), QStringLiteral("xyz")},
            {QStringLiteral("title"), title},     {QStringLiteral("status"), status},
            {QStringLiteral("priority"), priority}, {QStringLiteral("path"), QStringLiteral("/")},
            {QStringLiteral("depth"), 0},         {QStringLiteral("sort_order"), 0},
            {QStringLiteral("created_at"), 1700000000}, {QStringLiteral("updated_at"), 1700000000}};
}

// Searches depth first and stops at the first match. An invisible item ends its branch at once, so
// text on a hidden page does not count; a null item, as for a screen not found, gives false.
bool showsTextIn(QQuickItem *item, const QString &text) {
    if (!item || !item->isVisible())
        return false;
    // The class name is compared by its start because a type extended in QML gets a suffix after
    // its C++ name. The text must match whole: "Ship it" is not found in "Ship it now".
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("QQuickText")) &&
        item->property("text").toString() == text)
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(), [&](QQuickItem *child) { return showsTextIn(child, text); });
}

// The load states shown inside the item: each is a read still loading or one that failed.
QStringList shownLoadStates(QQuickItem *item) {
    if (!item || !item->isVisible())
        return {};
    QStringList out;
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("VaskLoadState")))
        out << item->objectName();
    for (QQuickItem *child : item->childItems())
        out << shownLoadStates(child);
    return out;
}

// Another client of the account wrote names this version does not have: a project's status
// ("paused", on a project here and on a new one) and a task's priority. After "Sync now" the
// program's own screens still read (Projects, Home, the Planner and the project's page show their
// content), the rest of the page arrived, and the account page lists each record in its words.
TEST(PulledNames, ANameThisVersionDoesNotKnowIsListedAndEveryScreenStillReads) {
    // Declared before the fixture so that it is destroyed after it: the program's clients use this
    // server until the fixture is gone.
    tovrin::test::StandInAccount account;
    AppFixture f(true, tovrin::SyncActivity::LocalOnly, false, account.overrides());
    auto db = f.scope->container().get(tovrin::appDatabaseProvider);
    // These rows must be in place before signIn, whose one cycle then syncs them. p1 starts as
    // active, so its later change to paused comes from the server alone. The block runs from
    // minute 540 to 600, 9:00 to 10:00, and starts 14 days back.
    await(db->write([](tovrin::db::Connection &c) {
        c.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                                 "VALUES ('p1', 'TOV', 'Tovrin Desktop', 4280391411, 'active', 0, 0)"));
        c.execute(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, created_at, "
                                 "updated_at) VALUES ('t1', 'p1', 1, 'abc', 'Export the week', 'todo', 'none', '/', 0, 0)"));
        // Every day, so that the planner shows it today.
        c.execute(QStringLiteral("INSERT INTO time_blocks (id, project_id, title, start_minute, end_minute, weekday_mask, starts_on, "
                                 "created_at, updated_at) VALUES ('b1', 'p1', 'Deep work', 540, 600, 127, ?, 0, 0)"),
                  {QDateTime::currentSecsSinceEpoch() - 14 * 86400});
    }));
    tovrin::test::StandInAccount::signIn(f.scope->container());
    const QString userId = *account.server.accounts().ownerOfEmail(tovrin::test::StandInAccount::kEmail);
    auto &sync = account.server.sync();
    sync.inject(userId, record(QStringLiteral("project"), QStringLiteral("p1"),
                               project(QStringLiteral("p1"), QStringLiteral("TOV"), QStringLiteral("Tovrin Desktop"), QStringLiteral("paused")),
                               QStringLiteral("p1"), 5));
    // The same word on a project the program has never seen: there is no local row to fall back
    // on, so its name must not turn up.
    sync.inject(userId, record(QStringLiteral("project"), QStringLiteral("p2"),
                               project(QStringLiteral("p2"), QStringLiteral("BETA"), QStringLiteral("Beta Shared"), QStringLiteral("paused")),
                               QStringLiteral("p2"), 1));
    sync.inject(userId, record(QStringLiteral("task"), QStringLiteral("t2"),
                               task(QStringLiteral("t2"), 2, QStringLiteral("Ship it"), QStringLiteral("todo"), QStringLiteral("critical")),
                               QStringLiteral("p1"), 1));
    // p3 and t3 below carry only known words. They show that the refused records do not take the
    // rest of the pull with them.
    sync.inject(userId, record(QStringLiteral("project"), QStringLiteral("p3"),
                               project(QStringLiteral("p3"), QStringLiteral("GAM"), QStringLiteral("Gamma Shared"), QStringLiteral("active")),
                               QStringLiteral("p3"), 1));
    sync.inject(userId, record(QStringLiteral("task"), QStringLiteral("t3"),
                               task(QStringLiteral("t3"), 3, QStringLiteral("Draw the icon"), QStringLiteral("inProgress"), QStringLiteral("high")),
                               QStringLiteral("p1"), 1));

    ASSERT_TRUE(f.load({1280, 900}));
    // Made after the fixture, so it runs while the window still exists, also when an ASSERT leaves
    // the test early.
    const auto shotOnFailure = qScopeGuard([&] {
        if (::testing::Test::HasFailure())
            f.ui.saveScreenshot(QStringLiteral("pulled-names"));
    });
    // Not everything applied, so it answers that the account is not in step; the cycle ran.
    await(f.scope->container().get(tovrin::syncStatusProvider)->syncNow());

    // Shows the screen with `content` and nothing still loading or failed.
    const auto reads = [&](const char *screen, const QString &content) {
        // The screen is looked up anew on each try, since it may not be built yet or may be
        // replaced meanwhile.
        const bool ok = f.ui.waitFor([&] {
            QQuickItem *shown = f.find(QString::fromLatin1(screen));
            return shown && shown->isVisible() && showsTextIn(shown, content) && shownLoadStates(shown).isEmpty();
        });
        // An empty list in this message points to a missing or hidden screen, or to a missing
        // text, and not to a read that hung.
        if (!ok)
            ADD_FAILURE() << screen << " shows the load states " << shownLoadStates(f.find(QString::fromLatin1(screen))).join(u' ').toStdString();
        return ok;
    };
    f.router()->go(QStringLiteral("/projects"));
    EXPECT_TRUE(reads("projects-screen", QStringLiteral("Gamma Shared"))) << "Projects";
    // Asked only after Gamma Shared is seen: before the pulled projects are on screen, the absence
    // of Beta Shared would prove nothing.
    EXPECT_FALSE(showsTextIn(f.find(QStringLiteral("projects-screen")), QStringLiteral("Beta Shared")));
    f.router()->go(QStringLiteral("/"));
    EXPECT_TRUE(reads("dashboard-screen", QStringLiteral("Tovrin Desktop"))) << "Home";
    f.router()->go(QStringLiteral("/planner"));
    EXPECT_TRUE(reads("planner-screen", QStringLiteral("Deep work"))) << "Planner";
    f.router()->pushNamed(QStringLiteral("project-detail"), QVariantMap{{QStringLiteral("id"), QStringLiteral("p1")}});
    EXPECT_TRUE(reads("project-detail-screen", QStringLiteral("Draw the icon"))) << "the project's page";
    EXPECT_FALSE(showsTextIn(f.find(QStringLiteral("project-detail-screen")), QStringLiteral("Ship it")));

    f.router()->go(QStringLiteral("/account"));
    const std::pair<QString, QString> listed[] = {
        {QStringLiteral("in/project/p1"), QStringLiteral("This version of Tovrin does not know the project status \u201cpaused\u201d.")},
        {QStringLiteral("in/project/p2"), QStringLiteral("This version of Tovrin does not know the project status \u201cpaused\u201d.")},
        {QStringLiteral("in/task/t2"), QStringLiteral("This version of Tovrin does not know the task priority \u201ccritical\u201d.")},
    };
    for (const std::pair<QString, QString> &entry : listed) {
        const QString name = QStringLiteral("account-unsynced-") + entry.first;
        EXPECT_TRUE(f.ui.waitFor([&] { return f.shows(name); })) << entry.first.toStdString();
        EXPECT_EQ(f.text(QStringLiteral("account-unsynced-sentence-") + entry.first), entry.second);
    }
    // By now the listed entries are on screen, so a missing p3 or t3 was left out and is not just
    // late.
    EXPECT_FALSE(f.shows(QStringLiteral("account-unsynced-in/project/p3")));
    EXPECT_FALSE(f.shows(QStringLiteral("account-unsynced-in/task/t3")));
}

} // namespace

#include "app/app_fixture.h"
#include "core/db/app_database.h"
#include "core/router/router.h"
#include "stand_in_account.h"
#include "support/database_quiet.h"

#include <gtest/gtest.h>

#include <QQmlProperty>

using tovrin::test::AppFixture;
using tovrin::test::await;

namespace {

// Signed in to an account of the stand-in, which refuses this device's label: the account page
// lists it under "Not synced", beside the status card.
struct SyncedProgram {
    SyncedProgram() : f(true, tovrin::SyncActivity::LocalOnly, false, account.overrides()) {
        // The refusal rule and both rows come before the sign-in, so a sync that follows it
        // already finds the label and has it refused.
        account.server.sync().setForbidden(
            [](const QJsonObject &record) { return record.value(QStringLiteral("kind")).toString() == QLatin1String("label"); });
        db = f.scope->container().get(tovrin::appDatabaseProvider);
        write(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                             "VALUES ('p1', 'TOV', 'Tovrin Desktop', 4280391411, 'active', 0, 0)"));
        write(QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, created_at) "
                             "VALUES ('l1', 'p1', 'design', 4280391411, 0)"));
        tovrin::test::StandInAccount::signIn(f.scope->container());
    }
    void write(const QString &sql) {
        // Waits for the statement to end, so a rename is in force before the caller opens a page
        // or retries.
        await(db->write([sql](tovrin::db::Connection &c) { c.execute(sql); }, {}));
    }
    bool go(const char *location, const char *screen) {
        f.router()->go(QString::fromLatin1(location));
        return f.ui.waitFor([&] { return f.shows(QString::fromLatin1(screen)); });
    }
    // A visible text that reads exactly `text`, anywhere in the window.
    bool showsText(const QString &text) const { return showsTextIn(qobject_cast<QQuickItem *>(f.ui.root()), text); }
    static bool showsTextIn(QQuickItem *item, const QString &text) {
        // A hidden item ends its branch: Qt Quick counts the children of a hidden item as hidden
        // too.
        if (!item || !item->isVisible())
            return false;
        // Only the start of the class name is compared, because a Text extended in QML gets a
        // generated name with a suffix. QQuickTextInput and QQuickTextEdit match as well.
        if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("QQuickText")) &&
            item->property("text").toString() == text)
            return true;
        const QList<QQuickItem *> children = item->childItems();
        return std::any_of(children.cbegin(), children.cend(), [&](QQuickItem *child) { return showsTextIn(child, text); });
    }
    // False also for a load state that is missing, hidden or still loading, so a false result
    // alone does not prove recovery; the test checks the content beside it.
    bool failed(const char *loadState) {
        QQuickItem *state = f.find(QString::fromLatin1(loadState));
        return state && state->isVisible() && state->property("failed").toBool();
    }
    // "Try again" of a load state, as a user presses it.
    void tryAgain(const char *loadState) {
        QQuickItem *state = f.find(QString::fromLatin1(loadState));
        ASSERT_NE(state, nullptr);
        QQuickItem *retry = AppFixture::findIn(state, QStringLiteral("empty-state-action"));
        if (!retry || !retry->isVisible())
            retry = AppFixture::findIn(state, QStringLiteral("load-state-retry"));
        ASSERT_TRUE(retry && retry->isVisible());
        EXPECT_EQ(QQmlProperty::read(retry, "label").toString(), "Try again");
        f.ui.click(retry);
    }
    bool listsTheLabel() { return f.ui.waitFor([&] { return f.shows(QStringLiteral("account-unsynced-out/label/l1")); }); }

    // Declared before f, whose constructor takes this account's overrides, and so destroyed after
    // it.
    tovrin::test::StandInAccount account;
    AppFixture f;
    std::shared_ptr<tovrin::db::AppDatabase> db;
};

class UnreadableSyncState : public ::testing::TestWithParam<const char *> {};

// Each table that keeps the sync state, renamed while the program runs: the settings card after a
// refresh and the account page when it opens show the load state with "Try again" instead of the
// status, the detail line and the list; with the table back, "Try again" on either brings them back.
TEST_P(UnreadableSyncState, TheCardAndTheAccountPageSayItAndTryAgainBringsTheStatusBack) {
    const QString table = QString::fromLatin1(GetParam());
    SyncedProgram p;
    ASSERT_TRUE(p.f.load({1280, 900}));
    // Made after p, so it runs while the window still exists, also when an ASSERT leaves the test
    // early.
    const auto shotOnFailure = qScopeGuard([&] {
        if (::testing::Test::HasFailure())
            p.f.ui.saveScreenshot(QStringLiteral("unreadable-sync-state-") + table);
    });
    ASSERT_TRUE(p.go("/account", "account-screen"));
    ASSERT_TRUE(p.listsTheLabel());
    ASSERT_TRUE(p.f.shows(QStringLiteral("sync-status-card")));
    // Both places take the table name: sync_held gives ALTER TABLE sync_held RENAME TO
    // sync_held_gone, and healing is the exact reverse.
    const QString breaking = QStringLiteral("ALTER TABLE %1 RENAME TO %1_gone").arg(table);
    const QString healing = QStringLiteral("ALTER TABLE %1_gone RENAME TO %1").arg(table);

    p.write(breaking);
    ASSERT_TRUE(p.go("/settings", "settings-screen"));
    p.f.ui.click(p.f.find(QStringLiteral("settings-refresh")));
    EXPECT_TRUE(p.f.ui.waitFor([&] { return p.failed("profile-status-unreadable"); })) << "settings card";
    EXPECT_FALSE(p.f.shows(QStringLiteral("profile-detail")));

    ASSERT_TRUE(p.go("/account", "account-screen"));
    EXPECT_TRUE(p.f.ui.waitFor([&] { return p.failed("account-status-unreadable"); })) << "account page";
    // These absence checks do not wait; they rely on the failed state having been awaited just
    // before.
    EXPECT_FALSE(p.f.shows(QStringLiteral("sync-status-card")));
    EXPECT_FALSE(p.f.shows(QStringLiteral("account-unsynced-out/label/l1")));
    EXPECT_FALSE(p.f.shows(QStringLiteral("account-unsynced-section")));
    // A read that failed must not pass for an empty list of unsynced rows.
    EXPECT_FALSE(p.showsText(QStringLiteral("Everything is synced")));
    // Still unreadable: "Try again" says so again.
    p.tryAgain("account-status-unreadable");
    // The read it ran has ended.
    ASSERT_TRUE(tovrin::test::waitForQuietDatabase(*p.db));
    EXPECT_TRUE(p.f.ui.waitFor([&] {
        QQuickItem *state = p.f.find(QStringLiteral("account-status-unreadable"));
        return !state || !state->isVisible() || state->property("failed").toBool();
    }));
    // The wait above also ends on a missing or hidden load state, so this is the check that
    // demands a visible, failed one.
    EXPECT_TRUE(p.failed("account-status-unreadable"));

    p.write(healing);
    p.tryAgain("account-status-unreadable");
    EXPECT_TRUE(p.listsTheLabel());
    EXPECT_TRUE(p.f.shows(QStringLiteral("sync-status-card")));
    EXPECT_FALSE(p.failed("account-status-unreadable"));

    p.write(breaking);
    ASSERT_TRUE(p.go("/settings", "settings-screen"));
    p.f.ui.click(p.f.find(QStringLiteral("settings-refresh")));
    ASSERT_TRUE(p.f.ui.waitFor([&] { return p.failed("profile-status-unreadable"); }));
    p.write(healing);
    p.tryAgain("profile-status-unreadable");
    EXPECT_TRUE(p.f.ui.waitFor([&] { return p.f.shows(QStringLiteral("profile-detail")); }));
    EXPECT_FALSE(p.failed("profile-status-unreadable"));
    EXPECT_TRUE(p.f.shows(QStringLiteral("profile-detail")));
}

// GoogleTest takes only letters, digits and underscores in a parameter's name, so the table name
// can serve as it is.
INSTANTIATE_TEST_SUITE_P(EachSyncTable, UnreadableSyncState, ::testing::Values("sync_held", "sync_registry", "sync_state"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace

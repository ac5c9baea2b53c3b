#include "account_screen_fixture.h"
#include "core/router/router.h"

#include <QAbstractItemModelTester>

namespace tovrin {
namespace {

using test::await;

class AccountScreenTest : public test::AccountScreenFixture {};

const QByteArray kBannerPage = R"(
import QtQuick
import Tovrin.Core
import Tovrin.Account
Rectangle {
    color: Theme.surface
    SyncProgressBanner { x: 20; y: 20; width: parent.width - 40 }
})";

TEST_F(AccountScreenTest, SignedOutShowsOnlyTheLocalOnlyBanner) {
    // Neither signIn nor show has run, so the page draws the status double's initial state.
    ASSERT_TRUE(load(QStringLiteral("AccountScreen.qml")));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("local-only-banner")));
    EXPECT_TRUE(shown(QStringLiteral("local-only-banner")));
    EXPECT_TRUE(shown(QStringLiteral("account-offline-note")));
    EXPECT_EQ(text(QStringLiteral("account-offline-note")),
              QStringLiteral("Tovrin works fully offline. Changes are saved here first and sync when there is a connection."));
    // Passes for a section that is hidden as well as for one that was never created, since shown
    // is false for both.
    for (const char *absent : {"sync-status-card", "account-profile-section", "account-security-section", "account-emails-section"})
        EXPECT_FALSE(shown(QString::fromLatin1(absent))) << absent;
    EXPECT_EQ(server.callCount(kMeRoute), 0) << "signed out, nothing is asked of the server";

    tap(QStringLiteral("local-only-sign-in"));
    QObject *flow = ui->singleton(QStringLiteral("Tovrin.Account"), QStringLiteral("AuthFlow"));
    ASSERT_NE(flow, nullptr);
    // The tap reaches the flow through QML, so its shown property is waited for before the step is
    // read.
    ASSERT_TRUE(ui->waitFor([&] { return flow->property("shown").toBool(); }));
    EXPECT_EQ(flow->property("startStep").toInt(), 3) << "the sign-in step";
}

TEST_F(AccountScreenTest, SignedInShowsStatusProfileAddressesAndSecurity) {
    // Signing in comes before the load because the page asks the server for the profile as it
    // opens. No name is given here, so the row below offers to add one and puts the address in its
    // subtitle.
    signIn(QStringLiteral("ada@example.com"));
    status->showSignedIn(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(load(QStringLiteral("AccountScreen.qml")));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("account-email-ada@example.com")));
    EXPECT_FALSE(shown(QStringLiteral("local-only-banner")));
    EXPECT_EQ(text(QStringLiteral("sync-status-headline")), QStringLiteral("Everything is synced"));
    EXPECT_EQ(text(QStringLiteral("account-profile-name"), "title"), QStringLiteral("Add profile name"));
    EXPECT_EQ(text(QStringLiteral("account-profile-name"), "subtitle"), QStringLiteral("ada@example.com"));
    EXPECT_EQ(text(QStringLiteral("account-email-ada@example.com"), "subtitle"), QStringLiteral("Email · Primary"));
    EXPECT_EQ(text(QStringLiteral("account-change-password"), "subtitle"), QStringLiteral("Signs out your other devices"));
    EXPECT_EQ(server.callCount(kMeRoute), 2) << "the page refreshes the profile and the section loads it";

    tap(QStringLiteral("sync-now"));
    ASSERT_TRUE(ui->waitFor([&] { return status->syncs == 1; }));

    tap(QStringLiteral("account-change-password"));
    QObject *flow = ui->singleton(QStringLiteral("Tovrin.Account"), QStringLiteral("AuthFlow"));
    ASSERT_TRUE(ui->waitFor([&] { return flow->property("shown").toBool(); }));
    EXPECT_EQ(flow->property("startStep").toInt(), 4) << "the forgotten-password step";
}

// The addresses that could not be read show the failure with "Try again", never an account
// without addresses, and the status never names an empty address.
TEST_F(AccountScreenTest, AddressesThatCannotBeReadOfferToTryAgain) {
    signIn(QStringLiteral("ada@example.com"));
    // An empty address with a signed-in status is the case where a sentence ending in \"as\" plus
    // the address would read \" as .\"; the check on the detail text below looks for just that.
    status->showSignedIn(QString());
    // The failure has to be in place before the load, because the page's own first read is the one
    // that must fail.
    server.failWithStatus(kMeRoute, 500);
    ASSERT_TRUE(load(QStringLiteral("AccountScreen.qml")));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("account-emails-retry")); }));
    EXPECT_EQ(text(QStringLiteral("account-emails-message")), AccountEmailsNotifier::kLoadFailed);
    EXPECT_EQ(text(QStringLiteral("account-emails-retry"), "accessibleName"), QStringLiteral("Try again"));
    EXPECT_FALSE(shown(QStringLiteral("account-emails-card"))) << "no empty list of addresses";
    EXPECT_FALSE(text(QStringLiteral("sync-status-detail")).contains(QStringLiteral(" as ."))) << text(QStringLiteral("sync-status-detail")).toStdString();
    ui->saveScreenshot(QStringLiteral("account-emails-unreadable"));

    server.clearFailure(kMeRoute);
    // Taken after the failed reads, so a higher count later shows that the button asked the server
    // again and did not merely redraw the section.
    const int asked = server.callCount(kMeRoute);
    tap(QStringLiteral("account-emails-retry"));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("account-email-ada@example.com")));
    EXPECT_GT(server.callCount(kMeRoute), asked);
    EXPECT_TRUE(shown(QStringLiteral("account-emails-card")));
    EXPECT_FALSE(shown(QStringLiteral("account-emails-retry")));
    EXPECT_FALSE(shown(QStringLiteral("account-emails-message")));
}

// Builds a held entry as the page would get it. With a name it also gets project p1 and counts as
// on this device; without one it stays a record this device cannot name, so the page has to fall
// back on a general title and offers no way to open it.
SyncHeldItem heldItem(const QString &kind, const QString &id, bool incoming, SyncHeldEntry::Status status, qint64 rev,
                      const QString &name = {}, const QString &key = {}) {
    SyncHeldItem item(SyncHeldEntry{kind, id, incoming, status, QStringLiteral("It waits for the record it belongs to."), rev,
                                    QDateTime::currentDateTime()});
    item.name = name;
    item.key = key;
    if (!name.isEmpty()) {
        item.project = QStringLiteral("Website");
        item.projectId = QStringLiteral("p1");
        item.onDevice = true;
    }
    return item;
}

// Records the sync could not settle are listed by cause, each named, with what fits it; the card
// never says everything is synced meanwhile.
TEST_F(AccountScreenTest, NotSyncedRecordsAreNamedGroupedAndOfferWhatFits) {
    signIn(QStringLiteral("ada@example.com"));
    status->showSignedIn(QStringLiteral("ada@example.com"));
    // Handed to the page as a property, so that a press on \"Open\" can be read back from its
    // location.
    Router router{QStringLiteral("/settings")};
    ASSERT_TRUE(load(QStringLiteral("AccountScreen.qml"), {{QStringLiteral("router"), QVariant::fromValue(&router)}}));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("sync-status-card")));
    EXPECT_FALSE(shown(QStringLiteral("account-unsynced-section")));
    EXPECT_TRUE(item(QStringLiteral("account-list"))->inherits("QQuickListView")) << "a list view, so a long list stays cheap";

    // Copying the current state keeps the signed-in address; a new SyncStatusState would lose it.
    SyncStatusState next = status->state();
    next.activity = SyncActivity::Waiting;
    next.deferred = 1;
    next.message = SyncStatusUsecases::kDeferred;
    const SyncHeldItem pulled = heldItem(QStringLiteral("task"), QStringLiteral("t9"), true, SyncHeldEntry::Status::Waiting, 3);
    const SyncHeldItem refused = heldItem(QStringLiteral("task"), QStringLiteral("t1"), false, SyncHeldEntry::Status::Forbidden, 4,
                                          QStringLiteral("Write copy"), QStringLiteral("WEB-12-abc"));
    // The pulled entry is put first on purpose of the order check below: the page must list the
    // refused change above it, so the order of this list cannot be what decides.
    next.held = {pulled, refused};
    status->show(next);
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("account-unsynced-section")); }));
    // An entry's key is its direction, kind and id joined by slashes, so the outgoing task t1
    // becomes out/task/t1. Item names on the page end with this key.
    const QString mine = QStringLiteral("out/task/t1");
    const QString theirs = QStringLiteral("in/task/t9");
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("account-unsynced-title-") + mine));
    EXPECT_EQ(text(QStringLiteral("account-unsynced-title-") + mine), QStringLiteral("Write copy"));
    EXPECT_EQ(text(QStringLiteral("account-unsynced-details-") + mine), QString::fromUtf8("WEB-12-abc · Website"));
    EXPECT_EQ(text(QStringLiteral("account-unsynced-title-") + theirs), QStringLiteral("A task from your account"));
    EXPECT_EQ(text(QStringLiteral("account-unsynced-sentence-") + theirs), pulled.reason);
    // My refused change is listed before what waits to be applied, each under its cause.
    EXPECT_TRUE(shown(QStringLiteral("account-unsynced-group-") + SyncHeldUsecases::kSectionRefused));
    EXPECT_TRUE(shown(QStringLiteral("account-unsynced-group-") + SyncHeldUsecases::kSectionWaiting));
    // A smaller y lies higher in the list, so this compares the order on screen.
    EXPECT_LT(item(QStringLiteral("account-unsynced-") + mine)->y(), item(QStringLiteral("account-unsynced-") + theirs)->y());
    EXPECT_EQ(text(QStringLiteral("sync-status-message")), SyncStatusUsecases::kDeferred);
    EXPECT_NE(text(QStringLiteral("sync-status-headline")), QStringLiteral("Everything is synced"));

    // Every button names its record; pressing one asks the status for that action on that entry.
    struct Press {
        QString button;
        const char *accessibleName;
        SyncHeldAction action;
    } presses[] = {
        {QStringLiteral("account-unsynced-retry-") + mine, "Try “Write copy” (WEB-12-abc) again", SyncHeldAction::Retry},
        {QStringLiteral("account-unsynced-take-") + mine,
         "Discard my change to “Write copy” (WEB-12-abc) and take the account's version", SyncHeldAction::TakeAccountCopy},
        {QStringLiteral("account-unsynced-dismiss-") + mine, "Dismiss “Write copy” (WEB-12-abc)", SyncHeldAction::Dismiss},
        {QStringLiteral("account-unsynced-retry-") + theirs, "Try “A task from your account” again", SyncHeldAction::Retry},
    };
    for (const Press &p : presses) {
        SCOPED_TRACE(p.button.toStdString());
        ASSERT_TRUE(shown(p.button));
        EXPECT_EQ(text(p.button, "accessibleName"), QString::fromUtf8(p.accessibleName));
        // Emptied before each press, so the first action found below belongs to this button. The
        // double leaves the held list alone, which keeps the entry on the page for the next press.
        status->acts.clear();
        tap(p.button);
        ASSERT_TRUE(ui->waitFor([&] { return !status->acts.isEmpty(); }));
        EXPECT_EQ(status->acts.first().first, p.action);
        // Cuts the key out of the button's name: in account-unsynced-retry-out/task/t1 the parts
        // before the third dash are dropped and out/task/t1 remains. Without an end index, section
        // keeps the whole rest, so a dash inside an id would survive.
        EXPECT_EQ(status->acts.first().second, p.button.section(u'-', 3));
    }
    // Asks item and not shown, because the button must not exist at all; a hidden one would fail
    // here.
    EXPECT_FALSE(item(QStringLiteral("account-unsynced-take-") + theirs)) << "a pulled record has no change of mine to discard";

    // "Open" shows the record's project.
    EXPECT_EQ(text(QStringLiteral("account-unsynced-open-") + mine, "accessibleName"), QString::fromUtf8("Open “Write copy” (WEB-12-abc)"));
    tap(QStringLiteral("account-unsynced-open-") + mine);
    // The p1 in the path is the project id heldItem gave to the named entry.
    ASSERT_TRUE(ui->waitFor([&] { return router.location() == QStringLiteral("/project/p1"); })) << router.location().toStdString();
    EXPECT_FALSE(item(QStringLiteral("account-unsynced-open-") + theirs)) << "its project is not on this device";

    // A later list reaches the view as row changes, not a reset.
    QObject *view = ui->singleton(QStringLiteral("Tovrin.Account"), QStringLiteral("SyncStatusView"));
    auto *model = qobject_cast<QAbstractItemModel *>(view->property("unsynced").value<QObject *>());
    ASSERT_NE(model, nullptr);
    // Checks the model's signals and indexes on each change while it lives, so it has to be in
    // place before the list is shortened.
    QAbstractItemModelTester tester(model);
    int resets = 0;
    // Connected before both updates below, one from two entries to one and one from one to none,
    // so the zero expected at the end covers the two of them.
    QObject::connect(model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    next.held = {refused};
    status->show(next);
    // Read straight after show with no wait: the model has to follow the status within that call.
    // One held entry gives one row, so the cause headings are not rows of their own.
    EXPECT_EQ(model->rowCount(), 1);
    // Everything that told of unsettled records is taken back together, the entries, the count,
    // the message and the activity, so the state is a consistent idle one.
    next.held = {};
    next.deferred = 0;
    next.message.reset();
    next.activity = SyncActivity::Idle;
    status->show(next);
    EXPECT_EQ(resets, 0);
    ASSERT_TRUE(ui->waitFor([&] { return !shown(QStringLiteral("account-unsynced-section")); }));
}

// An entry from the account that arrived without a readable kind is listed under its cause; both
// of its buttons reach the status with its key, and it offers nothing to open.
TEST_F(AccountScreenTest, ADamagedEntryWithoutAKindTakesEachButtonItShows) {
    signIn(QStringLiteral("ada@example.com"));
    status->showSignedIn(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(load(QStringLiteral("AccountScreen.qml"), {}));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("sync-status-card")));
    SyncStatusState next = status->state();
    next.activity = SyncActivity::Waiting;
    // The empty kind and the revision 0 stand for what could not be read; only the direction, the
    // id and the reason are left to show.
    next.held = {SyncHeldItem(SyncHeldEntry{QString(), QStringLiteral("unreadable-0a1b2c3d4e5f-0"), true, SyncHeldEntry::Status::Refused,
                                            QStringLiteral("It arrived damaged: it is not a record."), 0, QDateTime::currentDateTime()})};
    status->show(next);
    // With no kind between direction and id, the key has two slashes in a row. The id holds dashes
    // of its own, which must come through the button names and back to the status unchanged.
    const QString key = QStringLiteral("in//unreadable-0a1b2c3d4e5f-0");
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("account-unsynced-title-") + key));
    // The title cannot name a kind here, so it says \"record\" where a readable pulled task would
    // say \"task\".
    EXPECT_EQ(text(QStringLiteral("account-unsynced-title-") + key), QStringLiteral("A record from your account"));
    EXPECT_TRUE(shown(QStringLiteral("account-unsynced-group-") + SyncHeldUsecases::kSectionDamaged));
    EXPECT_FALSE(item(QStringLiteral("account-unsynced-open-") + key));
    for (const auto &[button, action] : {std::pair(QStringLiteral("retry"), SyncHeldAction::Retry),
                                         std::pair(QStringLiteral("dismiss"), SyncHeldAction::Dismiss)}) {
        SCOPED_TRACE(button.toStdString());
        status->acts.clear();
        tap(QStringLiteral("account-unsynced-%1-%2").arg(button, key));
        ASSERT_TRUE(ui->waitFor([&] { return !status->acts.isEmpty(); }));
        // Compares action and key together, so a button that sends the right action for another
        // entry fails as well.
        EXPECT_EQ(status->acts.first(), std::pair(action, key));
    }
}

// Tab walks every button of the list in order, and the list scrolls to the one that has the
// focus, also past the rows it had made so far.
TEST_F(AccountScreenTest, TabReachesEveryButtonOfTheListAndTheListFollows) {
    signIn(QStringLiteral("ada@example.com"));
    status->showSignedIn(QStringLiteral("ada@example.com"));
    // The window is only 600 high, too low for twelve entries with their buttons, so Tab has to
    // move past what the list shows at first.
    ASSERT_TRUE(load(QStringLiteral("AccountScreen.qml"), {}, {720, 600}));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("sync-status-card")));
    SyncStatusState next = status->state();
    next.activity = SyncActivity::Waiting;
    constexpr int kEntries = 12;
    for (int i = 0; i < kEntries; ++i)
        next.held.append(heldItem(QStringLiteral("task"), QStringLiteral("t%1").arg(i), false, SyncHeldEntry::Status::Forbidden, 3,
                                  QStringLiteral("Task %1").arg(i), QStringLiteral("WEB-%1").arg(i)));
    status->show(next);
    const QString first = QStringLiteral("account-unsynced-open-out/task/t0");
    ASSERT_TRUE(ui->waitForItem(first));
    // The walk starts on the first entry's \"Open\" button, so that nothing above the list is part
    // of the count of presses.
    item(first)->forceActiveFocus(Qt::TabFocusReason);
    QQuickItem *list = item(QStringLiteral("account-list"));
    QStringList reached;
    // Each entry has four buttons, open, retry, take and dismiss, so twelve need 48 steps; the
    // limit of 52 leaves four to spare and still ends the loop if the focus gets stuck or goes
    // round. It stops early once the last entry's \"Dismiss\" was reached.
    for (int press = 0; press < kEntries * 4 + 4 && !reached.contains(QStringLiteral("account-unsynced-dismiss-out/task/t11")); ++press) {
        QQuickItem *focused = ui->window()->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        // Noted before Tab is pressed, so the button the walk starts on is counted too.
        reached << focused->objectName();
        // Maps the button anew on each call, because the list may still be scrolling while the
        // wait goes on. Top and bottom must both lie within the list, so a button cut off at an
        // edge does not pass.
        const auto shownAt = [&] { return focused->mapRectToItem(list, QRectF(0, 0, focused->width(), focused->height())); };
        EXPECT_TRUE(ui->waitFor([&] { return shownAt().top() >= 0 && shownAt().bottom() <= list->height(); }))
            << focused->objectName().toStdString() << " is scrolled into view";
        QTest::keyClick(ui->window(), Qt::Key_Tab);
    }
    // Looks for each of the 48 names, so a button that Tab skipped is reported by its action and
    // index.
    for (int i = 0; i < kEntries; ++i)
        for (const char *action : {"open", "retry", "take", "dismiss"})
            EXPECT_TRUE(reached.contains(QStringLiteral("account-unsynced-%1-out/task/t%2").arg(QString::fromLatin1(action)).arg(i)))
                << action << i;
}

// Only entries that ask something of the user keep the card from settling: a notice about a
// moved project key does not.
TEST_F(AccountScreenTest, TheCardSettlesWhenOnlyNoticesRemain) {
    signIn(QStringLiteral("ada@example.com"));
    status->showSignedIn(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(load(QStringLiteral("AccountScreen.qml")));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("sync-status-card")));
    // The moved key and the refused change both fill the section, yet only the refused change
    // turns the icon to cloud_upload. That keeps \"something is listed\" apart from \"something is
    // left to do\".
    struct Case {
        const char *situation;
        QList<SyncHeldItem> held;
        bool settled;
    } cases[] = {
        {"nothing held", {}, true},
        {"a moved key", {heldItem(QStringLiteral("project"), QStringLiteral("p1"), false, SyncHeldEntry::Status::KeyMoved, 3, QStringLiteral("Website"), QStringLiteral("WEB2"))}, true},
        {"a refused change", {heldItem(QStringLiteral("task"), QStringLiteral("t1"), false, SyncHeldEntry::Status::Forbidden, 3)}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.situation);
        // The activity stays idle in each case, so the held list alone decides the icon.
        SyncStatusState next = status->state();
        next.held = c.held;
        status->show(next);
        // Read at once after show, so the icon has to change within that call.
        EXPECT_EQ(prop(QStringLiteral("sync-status-icon"), "name").toString(), c.settled ? QStringLiteral("cloud_done") : QStringLiteral("cloud_upload"));
        EXPECT_EQ(shown(QStringLiteral("account-unsynced-section")), !c.held.isEmpty());
    }
}

TEST_F(AccountScreenTest, WhileSyncingTheButtonRestsAndTheSpinnerTurns) {
    signIn(QStringLiteral("ada@example.com"));
    status->showSignedIn(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
    ASSERT_TRUE(load(QStringLiteral("AccountScreen.qml")));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("sync-status-card")));
    EXPECT_EQ(text(QStringLiteral("account-profile-name"), "title"), QStringLiteral("Ada"));
    EXPECT_FALSE(shown(QStringLiteral("sync-status-spinner")));

    // Made from the shown state, so address and name stay and only the activity differs.
    SyncStatusState syncing = status->state();
    syncing.activity = SyncActivity::Syncing;
    status->show(syncing);
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("sync-status-spinner")); }));
    EXPECT_EQ(text(QStringLiteral("sync-status-headline")), QStringLiteral("Syncing…"));
    tap(QStringLiteral("sync-now"));
    // Nothing would signal a press that is ignored, so the test lets some time pass and then
    // checks that the count is still 0.
    ui->settle(50);
    EXPECT_EQ(status->syncs, 0) << "disabled while a cycle runs";

    SyncStatusState waiting = syncing;
    waiting.activity = SyncActivity::Waiting;
    // The headline is made from this number: 3 pending gives \"3 changes waiting\".
    waiting.pending = 3;
    status->show(waiting);
    ASSERT_TRUE(ui->waitFor([&] { return !shown(QStringLiteral("sync-status-spinner")); }));
    EXPECT_EQ(text(QStringLiteral("sync-status-headline")), QStringLiteral("3 changes waiting"));
}

TEST_F(AccountScreenTest, ProgressBannerShowsOnlyWhileSyncing) {
    // The banner is loaded alone and without signing in; it needs nothing but the status.
    ASSERT_TRUE(loadInline(kBannerPage));
    QQuickItem *banner = item(QStringLiteral("sync-progress-banner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());
    // A hidden banner must also have no implicit height, or a column that holds it would keep a
    // gap.
    EXPECT_EQ(banner->implicitHeight(), 0);

    struct Case {
        std::optional<QString> stage;
        std::optional<int> percent;
        std::optional<double> fraction;
        QString shownStage;
        QString shownPercent;
    };
    // The first case leaves all three values out and expects the general text and 0%. In the
    // second the stage says 3/10 while the percentage is 20, so the banner must show the
    // percentage it was given and not work one out from the stage.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Syncing account data…"), QStringLiteral("0%")},
        {QStringLiteral("Uploading changes (3/10)…"), 20, 0.2, QStringLiteral("Uploading changes (3/10)…"), QStringLiteral("20%")},
    };
    for (const Case &c : cases) {
        SyncStatusState syncing;
        syncing.activity = SyncActivity::Syncing;
        syncing.syncingStage = c.stage;
        syncing.progressPercent = c.percent;
        syncing.progressFraction = c.fraction;
        status->show(syncing);
        // In the second case the banner is already visible and this returns at once, so the texts
        // below must have followed the status within show.
        ASSERT_TRUE(ui->waitFor([&] { return banner->isVisible(); }));
        EXPECT_GT(banner->implicitHeight(), 0);
        EXPECT_EQ(text(QStringLiteral("sync-progress-stage")), c.shownStage);
        EXPECT_EQ(text(QStringLiteral("sync-progress-percent")), c.shownPercent);
        EXPECT_EQ(item(QStringLiteral("sync-progress-bar"))->height(), 4);
    }
    SyncStatusState done;
    done.activity = SyncActivity::Idle;
    status->show(done);
    ASSERT_TRUE(ui->waitFor([&] { return !banner->isVisible(); }));
    EXPECT_EQ(banner->implicitHeight(), 0);
}

} // namespace
} // namespace tovrin

#include "account_screen_fixture.h"
#include "features/account/presentation/account_emails_notifier.h"
#include "features/account/presentation/sync_status_view.h"

namespace tovrin {
namespace {

using test::await;

// The section's project id p1 matches the one given to setProjectEmail, which is what makes the
// second address appear in it.
const QByteArray kBannerAndSection = R"(
import QtQuick
import Tovrin.Core
import Tovrin.Account
Rectangle {
    color: Theme.surface
    Column {
        x: 20; y: 20; width: Math.min(parent.width - 40, 680); spacing: 24
        SyncProgressBanner { width: parent.width }
        ProjectEmailSection { width: parent.width; projectId: "p1" }
    }
})";

// Every page, sheet and banner state, light and dark, at a phone, a small and a wide window;
// each saved for a look. One test per width: all of them in one outlasts the suite's time limit
// on a loaded machine.
class AccountScreenshots : public test::AccountScreenFixture, public ::testing::WithParamInterface<int> {
protected:
    // The suffix carries width and theme, so account-signed-in at 400 in light is saved as
    // account-signed-in-400-light and no pass overwrites another.
    void snap(const QString &name, const QString &suffix, QQuickItem *still = nullptr) {
        if (still)
            waitUntilStill(still);
        ui->pause(300); // some states keep a spinner going
        ui->saveScreenshot(name + suffix);
    }
    // A missing row only ends tap itself, so the wait for the sheet is what turns it into a false
    // result that the caller's ASSERT_TRUE stops on.
    bool openSheet(const QString &row, const QString &sheet) {
        tap(row);
        if (!ui->waitForItem(sheet))
            return false;
        waitUntilStill(item(sheet));
        return true;
    }
    void closeSheets() {
        // Works on the notifier in the container, which a new page load does not replace; without
        // this a half-finished address could carry over into the next theme.
        container->get(accountEmailsProvider)->resetAddFlow();
    }
};

// One entry of every cause, named as this device knows them.
QList<SyncHeldItem> notSynced() {
    auto item = [](const QString &kind, const QString &id, bool incoming, SyncHeldEntry::Status status, const QString &name,
                   const QString &key, const QString &reason = {}) {
        SyncHeldItem i(SyncHeldEntry{kind, id, incoming, status, reason, 3, {}});
        i.name = name;
        i.key = key;
        // A project entry names no project beside itself, so its line stays without one; the other
        // kinds name the project they belong to.
        i.project = kind == QStringLiteral("project") ? QString() : QStringLiteral("Website relaunch");
        i.projectId = QStringLiteral("p1");
        // Outgoing entries are changes made here and so count as on this device; the pulled ones
        // do not, even the phase that has a name.
        i.onDevice = !incoming;
        return i;
    };
    SyncHeldItem created = item(QStringLiteral("task"), QStringLiteral("t2"), false, SyncHeldEntry::Status::Forbidden,
                                QStringLiteral("Draft the launch announcement for the newsletter and the blog"), QStringLiteral("WEB-31-k2x"));
    // Marks a refused record as a newly created one, which sets it apart from t1, refused with the
    // same status.
    created.creation = true;
    SyncHeldItem replaced = item(QStringLiteral("task"), QStringLiteral("t3"), false, SyncHeldEntry::Status::Replaced,
                                 QStringLiteral("Review the pricing page"), QStringLiteral("WEB-7-a0c"));
    // Tells the page that a copy exists for the replaced record.
    replaced.hasCopy = true;
    SyncHeldItem moved = item(QStringLiteral("project"), QStringLiteral("p2"), false, SyncHeldEntry::Status::KeyMoved,
                              QStringLiteral("Personal"), QStringLiteral("PERS2"));
    // A moved key is told with both keys, here PERS and PERS2, and the name of the other project,
    // which is the same as this one's.
    moved.oldKey = QStringLiteral("PERS");
    moved.newKey = QStringLiteral("PERS2");
    moved.otherName = QStringLiteral("Personal");
    return {item(QStringLiteral("task"), QStringLiteral("t1"), false, SyncHeldEntry::Status::Forbidden, QStringLiteral("Write copy"),
                 QStringLiteral("WEB-12-abc")),
            created,
            item(QStringLiteral("version"), QStringLiteral("v1"), false, SyncHeldEntry::Status::Quarantined, QStringLiteral("2.0 beta"),
                 QString(), QStringLiteral("It is too large to send.")),
            replaced,
            item(QStringLiteral("task"), QStringLiteral("t9"), true, SyncHeldEntry::Status::Waiting, QString(), QString(),
                 QStringLiteral("It waits for the record it belongs to.")),
            item(QStringLiteral("scopePhase"), QStringLiteral("s1"), true, SyncHeldEntry::Status::Refused, QStringLiteral("Design"),
                 QString(), QStringLiteral("It arrived damaged: a text value is not text.")),
            moved};
}

TEST_P(AccountScreenshots, PagesSheetsAndBanners) {
    const AuthSession session = signIn(QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"));
    await(service->requestSecondaryEmail(QStringLiteral("ada@work.example"), QStringLiteral("Work")));
    // The code exists on the server only after the request above, and the returned optional is
    // read without a check, so these two steps cannot change places.
    await(service->confirmSecondaryEmail(*server.accounts().lastCode(QStringLiteral("ada@work.example")),
                                         QStringLiteral("ada@work.example"), QStringLiteral("Work")));
    // Comes after the address is confirmed; the wait on project-notification-email further down
    // relies on this choice.
    await(service->setProjectEmail(QStringLiteral("ada@work.example"), QStringLiteral("p1")));

    const int width = GetParam();
    for (const bool dark : {false, true}) {
        const QString suffix = QStringLiteral("-%1-%2").arg(width).arg(dark ? "dark" : "light");
        const QSize size(width, 900);

        // Only the status turns to signed out. The session from signIn stays, ready for the
        // signed-in pages that follow in the same pass.
        SyncStatusState signedOut;
        status->show(signedOut);
        ASSERT_TRUE(load(QStringLiteral("AccountScreen.qml"), {}, size, dark));
        ASSERT_TRUE(ui->waitForItem(QStringLiteral("local-only-banner")));
        snap(QStringLiteral("account-signed-out"), suffix);
        for (const auto &[read, name] : {std::pair{SyncAccountRead::Failed, "account-unreadable"},
                                         std::pair{SyncAccountRead::Reading, "account-reading"}}) {
            SyncStatusState unknown;
            // Both states are shown on the page already loaded, so the pictures catch a change of
            // status and not a fresh start.
            unknown.accountRead = read;
            status->show(unknown);
            snap(QString::fromLatin1(name), suffix);
        }

        status->showSignedIn(QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"));
        ASSERT_TRUE(load(QStringLiteral("AccountScreen.qml"), {}, size, dark));
        ASSERT_TRUE(ui->waitForItem(QStringLiteral("account-email-ada@work.example")));
        snap(QStringLiteral("account-signed-in"), suffix);

        // A read of the addresses that fails after they were shown once.
        server.failWithStatus(kMeRoute, 500);
        // The page is loaded anew so that it reads the addresses again, this time while the server
        // answers with 500.
        ASSERT_TRUE(load(QStringLiteral("AccountScreen.qml"), {}, size, dark));
        ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("account-emails-retry")); }));
        snap(QStringLiteral("account-emails-unreadable"), suffix);
        server.clearFailure(kMeRoute);

        SyncStatusState syncing = status->state();
        syncing.activity = SyncActivity::Syncing;
        syncing.pending = 2;
        status->show(syncing);
        snap(QStringLiteral("account-syncing"), suffix);
        SyncStatusState waiting = syncing;
        waiting.activity = SyncActivity::Waiting;
        status->show(waiting);
        snap(QStringLiteral("account-waiting"), suffix);
        // Taken from the waiting state with the pending count cleared, so the headline does not
        // speak of changes still on their way out.
        SyncStatusState unsynced = waiting;
        unsynced.pending = 0;
        unsynced.deferred = 1;
        unsynced.message = SyncStatusUsecases::kDeferred;
        unsynced.held = notSynced();
        status->show(unsynced);
        snap(QStringLiteral("account-not-synced"), suffix);
        if (QQuickItem *list = item(QStringLiteral("account-list"))) {
            // Sets the scroll position directly to bring the lower entries into the picture, then
            // returns to the top.
            list->setProperty("contentY", 700);
            snap(QStringLiteral("account-not-synced-scrolled"), suffix);
            list->setProperty("contentY", 0);
        }
        // Starts a fresh state without held entries, so the unsynced section leaves the list
        // before rows are tapped.
        status->showSignedIn(QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"));

        ASSERT_TRUE(openSheet(QStringLiteral("add-secondary-email"), QStringLiteral("add-secondary-email-sheet")));
        snap(QStringLiteral("add-email-sheet"), suffix);
        typeInto(QStringLiteral("secondary-email-field"), QStringLiteral("ada@home.example"));
        tap(QStringLiteral("secondary-email-continue"));
        ASSERT_TRUE(ui->waitFor([&] { return text(QStringLiteral("sheet-title")) == QStringLiteral("Confirm this email"); }));
        // Continue is pressed with only 12 entered, and the picture shows the sheet as that leaves
        // it.
        typeInto(QStringLiteral("secondary-email-code"), QStringLiteral("12"));
        tap(QStringLiteral("secondary-email-continue"));
        snap(QStringLiteral("add-email-code-sheet"), suffix);
        // A new page takes the place of the one whose sheet is still open, so the next tap meets
        // no sheet above the row.
        ASSERT_TRUE(load(QStringLiteral("AccountScreen.qml"), {}, size, dark));
        ASSERT_TRUE(ui->waitForItem(QStringLiteral("account-email-ada@work.example")));

        ASSERT_TRUE(openSheet(QStringLiteral("account-email-ada@work.example"), QStringLiteral("account-email-actions-sheet")));
        snap(QStringLiteral("email-actions-sheet"), suffix);
        tap(QStringLiteral("remove-secondary-email"));
        ASSERT_TRUE(ui->waitForItem(QStringLiteral("vask-confirm-dialog")));
        snap(QStringLiteral("email-remove-confirm"), suffix);
        // The removal is never confirmed: the dialog goes with the old page, and the second
        // address is still there for the project section later.
        ASSERT_TRUE(load(QStringLiteral("AccountScreen.qml"), {}, size, dark));
        ASSERT_TRUE(ui->waitForItem(QStringLiteral("account-email-ada@example.com")));
        ASSERT_TRUE(openSheet(QStringLiteral("account-email-ada@example.com"), QStringLiteral("account-email-actions-sheet")));
        snap(QStringLiteral("email-actions-primary-sheet"), suffix);

        ASSERT_TRUE(load(QStringLiteral("AccountScreen.qml"), {}, size, dark));
        ASSERT_TRUE(ui->waitForItem(QStringLiteral("account-profile-name")));
        ASSERT_TRUE(openSheet(QStringLiteral("account-profile-name"), QStringLiteral("profile-name-sheet")));
        snap(QStringLiteral("profile-name-sheet"), suffix);

        SyncStatusState progress = status->state();
        progress.activity = SyncActivity::Syncing;
        progress.syncingStage = QStringLiteral("Syncing tasks… (120 records)");
        // The percentage and the fraction are separate fields, so both are set, 62 and 0.62, to
        // agree with each other.
        progress.progressPercent = 62;
        progress.progressFraction = 0.62;
        status->show(progress);
        // The status is set before the load, so the banner is already running when the page first
        // appears.
        ASSERT_TRUE(loadInline(kBannerAndSection, {width, 400}, dark));
        ASSERT_TRUE(ui->waitFor([&] { return text(QStringLiteral("project-notification-email"), "title") == QStringLiteral("ada@work.example"); }));
        snap(QStringLiteral("progress-banner-and-project-email"), suffix);
        SyncStatusState unknown = progress;
        // Clears all three progress values while the activity stays at syncing, which leaves the
        // banner to its general text.
        unknown.syncingStage.reset();
        unknown.progressPercent.reset();
        unknown.progressFraction.reset();
        status->show(unknown);
        snap(QStringLiteral("progress-banner-no-stage"), suffix);
        ASSERT_TRUE(openSheet(QStringLiteral("project-notification-email"), QStringLiteral("project-email-sheet")));
        snap(QStringLiteral("project-email-sheet"), suffix);
        // Puts the status back to idle and signed in, then clears the add flow, because the next
        // theme uses the same doubles and container.
        status->showSignedIn(QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"));
        closeSheets();
    }
}

// The widths 719 and 720 differ by one pixel, so a layout that changes at 720 shows both of its
// sides. The lambda names each test after its width, which lets a single one be run by name.
INSTANTIATE_TEST_SUITE_P(AtEachWidth, AccountScreenshots, ::testing::Values(400, 719, 720, 1200),
                         [](const ::testing::TestParamInfo<int> &info) { return std::to_string(info.param); });

} // namespace
} // namespace tovrin

/*
 * Checks what a user can do with changes and pulled records that sync could not settle: listing
 * them, explaining them in a sentence, and dismissing, retrying, taking the account's version or
 * applying one's own again. Fixture tests write a row straight into sync_held, run an action on a
 * real database, then read the tables, the number of pending changes and the returned follow-up.
 * An action that does not apply answers with no value, while one that must not go through throws a
 * refusal with a sentence. The rule tests build list items by hand and need no database.
 */
#include "sync_fixture.h"

#include "core/sync/sync_held_actions.h"

namespace tovrin {
namespace {

using test::await;
using test::SyncDevice;
using Status = SyncHeldEntry::Status;
using FollowUp = SyncHeldFollowUp;

const QString kTask = QStringLiteral("task");
const QString kProject = QStringLiteral("project");

// One device with a project "Website" (WEB) holding task 12 "Write copy", both known to the
// account at revision 3.
class SyncHeldActionsTest : public ::testing::Test {
protected:
    // The triggers file both inserts in sync_registry, and the update without a WHERE then settles
    // them all at once. With rev equal to synced_rev nothing is pending, so a test that later sees
    // a pending change knows its own steps made it. The next edit of t1 takes its revision from 3
    // to 4.
    void SetUp() override {
        device.addProject(QStringLiteral("p1"), QStringLiteral("WEB"), QStringLiteral("Website"));
        device.addTask(QStringLiteral("t1"), QStringLiteral("p1"), 12, QStringLiteral("Write copy"));
        device.exec(QStringLiteral("UPDATE sync_registry SET rev = 3, synced_rev = 3"));
    }

    // Writes the entry straight into the table, so a test can start from a status without staging
    // the sync run that leads to it. incoming chooses between 'in' (pulled from the account) and
    // 'out' (this device's own change). Without a record the column is null, which the list
    // reports as hasCopy false.
    void hold(const QString &kind, const QString &id, bool incoming, const QString &status, qint64 rev,
              const std::optional<QJsonObject> &record = std::nullopt, const QString &reason = QStringLiteral("Why.")) {
        device.exec(QStringLiteral("INSERT INTO sync_held (kind, client_id, direction, status, reason, rev, record, noted_at) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, 1700000000)"),
                    {kind, id, incoming ? QStringLiteral("in") : QStringLiteral("out"), status, reason, rev,
                     record ? db::SqlValue(QString::fromUtf8(QJsonDocument(*record).toJson(QJsonDocument::Compact))) : db::SqlValue()});
    }
    // Counts the table itself rather than calling items(), because listing removes entries that no
    // longer apply and would change what is being counted.
    qint64 heldCount() { return device.count(QStringLiteral("SELECT COUNT(*) FROM sync_held")); }
    QString taskColumn(const QString &column) {
        return device.text(QStringLiteral("SELECT %1 FROM tasks WHERE id = 't1'").arg(column));
    }
    // Lists anew on each call, so the clean-up that items() does runs too: an entry that no longer
    // applies is gone from the table after this, and the answer is then empty. Dereference the
    // result unchecked only where the entry is known to be listed.
    std::optional<SyncHeldItem> itemOf(const QString &key) {
        for (const SyncHeldItem &i : await(actions.items()))
            if (i.heldKey().text() == key)
                return i;
        return std::nullopt;
    }
    // The same record can have one entry in each direction, so the direction is part of the key:
    // out() makes "out/task/t1" and in() makes "in/task/t1".
    static SyncHeldKey out(const QString &kind, const QString &id) { return SyncHeldKey{kind, id, false}; }
    static SyncHeldKey in(const QString &kind, const QString &id) { return SyncHeldKey{kind, id, true}; }
    // number is a QJsonValue so that a test can pass fractions and values too large for a task
    // number. The data has no key_suffix, which is why a key built from such a copy reads WEB-30
    // and has no third part. Revision 4 is one above the settled rows, so an entry for t1 would
    // count as newer.
    static QJsonObject pulledTask(const QString &id, const QString &title, const QJsonValue &number, qint64 rev = 4) {
        return QJsonObject{{QStringLiteral("kind"), kTask},
                           {QStringLiteral("clientId"), id},
                           {QStringLiteral("rev"), rev},
                           {QStringLiteral("updatedAt"), QStringLiteral("2023-11-14T22:15:00.000Z")},
                           {QStringLiteral("projectId"), QStringLiteral("p1")},
                           {QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), id},
                                                                {QStringLiteral("project_id"), QStringLiteral("p1")},
                                                                {QStringLiteral("number"), number},
                                                                {QStringLiteral("title"), title}}}};
    }

    // Members are built in this order and destroyed in reverse: the directory must exist before
    // the database file is opened in it, and it is removed after actions and device are gone.
    QTemporaryDir dir;
    SyncDevice device{dir.filePath(QStringLiteral("a.sqlite"))};
    SyncHeldActions actions{device.database};
};

// Each entry names its record from this device's row or from the held copy.
TEST_F(SyncHeldActionsTest, EntriesNameTheirRecordKeyAndProject) {
    // t1 has a row here and no copy, so the row names it, in both directions. t9 has no row, so
    // its copy does. The incoming entry for t1 is held at revision 5, above the row's 3, or
    // listing would drop it as already arrived.
    hold(kTask, QStringLiteral("t1"), false, QStringLiteral("forbidden"), 3);
    hold(kTask, QStringLiteral("t9"), true, QStringLiteral("waiting"), 4, pulledTask(QStringLiteral("t9"), QStringLiteral("From the account"), 30));
    hold(kTask, QStringLiteral("t1"), true, QStringLiteral("refused"), 5);
    // The key shown for a moved project comes from newKey in the copy, PERS2, and not from the
    // row, which still says WEB; the name Website does come from the row.
    hold(kProject, QStringLiteral("p1"), false, QStringLiteral("keymoved"), 3,
         QJsonObject{{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("oldKey"), QStringLiteral("PERS")},
                     {QStringLiteral("newKey"), QStringLiteral("PERS2")}, {QStringLiteral("otherName"), QStringLiteral("Personal")}});
    hold(QStringLiteral("timeBlock"), QStringLiteral("gone"), true, QStringLiteral("waiting"), 2);
    // Numbers no task key can hold: past the 64-bit range, or past what a JSON number holds exactly.
    const std::pair<const char *, QJsonValue> numbers[] = {
        {"n1", 1e300}, {"n2", -1e19}, {"n3", 9.3e18}, {"n4", qint64(9007199254740993)}, {"n5", 12.5},
        {"n6", qint64(9007199254740992)},
    };
    // 2^53 is 9007199254740992, the highest value here that still gives a key: n6 becomes
    // WEB-9007199254740992, while n4, one higher, gives an empty key. 9.3e18 lies just above the
    // 64-bit maximum of 9223372036854775807, and 12.5 is no whole number. The title is read all
    // the same, so a bad number costs an entry its key and nothing else.
    for (const auto &[id, number] : numbers)
        hold(kTask, QString::fromUtf8(id), true, QStringLiteral("waiting"), 4, pulledTask(QString::fromUtf8(id), QStringLiteral("Far"), number));

    struct Case {
        const char *key;
        const char *name;
        const char *taskKey;
        const char *project;
        const char *projectId;
        bool onDevice;
        bool hasCopy;
    } cases[] = {
        {"out/task/t1", "Write copy", "WEB-12-abc", "Website", "p1", true, false},
        {"in/task/t9", "From the account", "WEB-30", "Website", "p1", false, true},
        {"in/task/t1", "Write copy", "WEB-12-abc", "Website", "p1", true, false},
        {"out/project/p1", "Website", "PERS2", "", "p1", true, true},
        {"in/timeBlock/gone", "", "", "", "", false, false},
        {"in/task/n1", "Far", "", "Website", "p1", false, true},
        {"in/task/n2", "Far", "", "Website", "p1", false, true},
        {"in/task/n3", "Far", "", "Website", "p1", false, true},
        {"in/task/n4", "Far", "", "Website", "p1", false, true},
        {"in/task/n5", "Far", "", "Website", "p1", false, true},
        {"in/task/n6", "Far", "WEB-9007199254740992", "Website", "p1", false, true},
    };
    const QList<SyncHeldItem> items = await(actions.items());
    // Five entries and six with odd numbers make eleven. Checking the size first catches an entry
    // that is listed without a case, which the loop by key would miss.
    ASSERT_EQ(items.size(), std::size(cases));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const std::optional<SyncHeldItem> item = itemOf(QString::fromUtf8(c.key));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->name, QString::fromUtf8(c.name));
        EXPECT_EQ(item->key, QString::fromUtf8(c.taskKey));
        EXPECT_EQ(item->project, QString::fromUtf8(c.project));
        EXPECT_EQ(item->projectId, QString::fromUtf8(c.projectId));
        EXPECT_EQ(item->onDevice, c.onDevice);
        EXPECT_EQ(item->hasCopy, c.hasCopy);
    }
    const SyncHeldItem moved = *itemOf(QStringLiteral("out/project/p1"));
    EXPECT_EQ(SyncHeldUsecases::sentenceOf(moved),
              QString::fromUtf8("“Website” now uses the key PERS2, because “Personal” also had the key PERS."));
}

// Two devices creating "Personal" offline is the usual key clash: the sentence must still tell
// the two projects apart when they share a name.
TEST(SyncHeldSentence, AMovedKeyNamesBothProjects) {
    // The two names are compared without regard to case or outer blanks, but the other name keeps
    // its own case when quoted: " personal " counts as the same name as Personal, so the sentence
    // says "another", and it is quoted as “personal”.
    struct Case {
        const char *name;
        const char *mine;
        const char *other;
        const char *sentence;
    } cases[] = {
        {"different names", "Website", "Personal", "“Website” now uses the key PRS2, because “Personal” also had the key PRS."},
        {"the same name", "Personal", "Personal", "“Personal” now uses the key PRS2, because another “Personal” also had the key PRS."},
        {"the same name, other case and blanks", "Personal", " personal ", "“Personal” now uses the key PRS2, because another “personal” also had the key PRS."},
        {"no other name", "Personal", "", "“Personal” now uses the key PRS2, because a project from your account also had the key PRS."},
        {"no names", "", "", "This project now uses the key PRS2, because a project from your account also had the key PRS."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyncHeldItem item(SyncHeldEntry{kProject, QStringLiteral("p1"), false, Status::KeyMoved, QString(), 0, {}});
        item.name = QString::fromUtf8(c.mine);
        item.otherName = QString::fromUtf8(c.other);
        item.oldKey = QStringLiteral("PRS");
        item.newKey = QStringLiteral("PRS2");
        EXPECT_EQ(SyncHeldUsecases::sentenceOf(item), QString::fromUtf8(c.sentence));
    }
}

// A refused change of a record this device wrote first has no account's version to go back to.
TEST_F(SyncHeldActionsTest, ARefusedCreationOffersNoAccountsVersion) {
    // Adding t2 through the triggers files it at revision 1, and the entry is held at that same
    // revision. Setting synced_rev to rev marks it as no longer waiting to go out, as after a
    // refusal.
    device.addTask(QStringLiteral("t2"), QStringLiteral("p1"), 13, QStringLiteral("New here"));
    hold(kTask, QStringLiteral("t2"), false, QStringLiteral("forbidden"), 1);
    device.exec(QStringLiteral("UPDATE sync_registry SET synced_rev = rev WHERE client_id = 't2'"));
    hold(kTask, QStringLiteral("t1"), false, QStringLiteral("forbidden"), 3);
    // The edit of t1 filed the version it started from, as every first edit after settling does.
    device.exec(QStringLiteral("UPDATE sync_registry SET base_values = '{}' WHERE client_id = 't1'"));

    const SyncHeldItem created = *itemOf(QStringLiteral("out/task/t2"));
    EXPECT_TRUE(created.creation);
    EXPECT_FALSE(SyncHeldUsecases::actionsFor(created).contains(SyncHeldAction::TakeAccountCopy));
    EXPECT_FALSE(SyncHeldUsecases::sentenceOf(created).contains(QStringLiteral("account's version")));
    // Asking for the action in spite of the menu has to be harmless: no follow-up comes back, and
    // the registry row stays at revision 1 instead of being reset for a pull.
    EXPECT_FALSE(await(actions.takeAccountCopy(out(kTask, QStringLiteral("t2")))));
    EXPECT_EQ(device.count(QStringLiteral("SELECT rev FROM sync_registry WHERE client_id = 't2'")), 1) << "nothing changed";

    const SyncHeldItem edited = *itemOf(QStringLiteral("out/task/t1"));
    EXPECT_FALSE(edited.creation);
    EXPECT_TRUE(SyncHeldUsecases::actionsFor(edited).contains(SyncHeldAction::TakeAccountCopy));
}

// Entries that no longer apply leave the list (and the table) by themselves; the rest stay.
TEST_F(SyncHeldActionsTest, EntriesThatNoLongerApplyAreCleared) {
    // kept is checked against the list and against the table. For an outgoing entry the deciding
    // thing is whether the record still has a registry row. For a pulled one it is the revision:
    // held at 3 against a row at 3 it has arrived and goes, held at 4 it is still news and stays.
    struct Case {
        const char *situation;
        QString kind;
        QString id;
        bool incoming;
        const char *status;
        qint64 heldRev;
        QString registry; // applied to the record's registry row before listing
        bool kept;
    } cases[] = {
        {"a forgotten project took the record's registry row", kTask, QStringLiteral("t1"), false, "forbidden", 3,
         QStringLiteral("DELETE FROM sync_registry WHERE client_id = 't1'"), false},
        {"the account's version came back over it", kTask, QStringLiteral("t1"), false, "forbidden", 3,
         QStringLiteral("UPDATE sync_registry SET rev = 2, synced_rev = 2 WHERE client_id = 't1'"), true},
        {"a later change still waits to go out", kTask, QStringLiteral("t1"), false, "forbidden", 3,
         QStringLiteral("UPDATE sync_registry SET rev = 5, synced_rev = 3 WHERE client_id = 't1'"), true},
        {"the refused revision stands", kTask, QStringLiteral("t1"), false, "forbidden", 3, QString(), true},
        {"the pulled record arrived since", kTask, QStringLiteral("t1"), true, "waiting", 3, QString(), false},
        {"the pulled record is newer than this device's", kTask, QStringLiteral("t1"), true, "refused", 4, QString(), true},
        {"a moved key stays until dismissed", kProject, QStringLiteral("p1"), false, "keymoved", 3, QString(), true},
        {"a replaced version stays until applied or dismissed", kTask, QStringLiteral("t1"), false, "replaced", 3, QString(), true},
        {"a replaced version of a forgotten project's record", kTask, QStringLiteral("t1"), false, "replaced", 3,
         QStringLiteral("DELETE FROM sync_registry WHERE client_id = 't1'"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.situation);
        // Each case starts from one clean state. The registry row is put back with INSERT OR
        // REPLACE because an earlier case may have deleted it or changed its revisions.
        device.exec(QStringLiteral("DELETE FROM sync_held"));
        device.exec(QStringLiteral("INSERT OR REPLACE INTO sync_registry (kind, client_id, project_id, rev, local_updated_at, synced_rev) "
                                   "VALUES ('task', 't1', 'p1', 3, 1700000000, 3)"));
        hold(c.kind, c.id, c.incoming, QString::fromUtf8(c.status), c.heldRev);
        if (!c.registry.isEmpty())
            device.exec(c.registry);
        // items() does the clearing, so it has to run before the table is counted; the other way
        // round, a case with kept false would still find its entry.
        EXPECT_EQ(await(actions.items()).size(), c.kept ? 1 : 0);
        EXPECT_EQ(heldCount(), c.kept ? 1 : 0);
    }
}

// The account's version already came back over a refused change: nothing is left to send or to
// take, and the entry says so until it is dismissed.
TEST_F(SyncHeldActionsTest, ARefusedChangeTheAccountsVersionCameBackOverOnlyInforms) {
    // Held at 4 while the registry row stands at 3/3: the device is below the refused revision
    // with nothing left to send, and that is what makes the item overtaken. An entry held at 3
    // against the same row would be an ordinary refusal.
    hold(kTask, QStringLiteral("t1"), false, QStringLiteral("forbidden"), 4);
    const SyncHeldItem item = *itemOf(QStringLiteral("out/task/t1"));
    EXPECT_TRUE(item.overtaken);
    EXPECT_EQ(SyncHeldUsecases::actionsFor(item), (QList<SyncHeldAction>{SyncHeldAction::Open, SyncHeldAction::Dismiss}));
    EXPECT_TRUE(SyncHeldUsecases::sentenceOf(item).endsWith(QStringLiteral("The account's version is back on this device.")));
    EXPECT_FALSE(await(actions.retry(out(kTask, QStringLiteral("t1")))));
    EXPECT_FALSE(await(actions.takeAccountCopy(out(kTask, QStringLiteral("t1")))));
    EXPECT_EQ(device.pending(), 0) << "the account's own version is not sent back";
    EXPECT_EQ(heldCount(), 1);
}

// Both entries belong to t1 and differ in direction, so a removal by kind and id alone would take
// both. The pulled one is held at 4, above the row's 3, so listing does not clear it by itself.
TEST_F(SyncHeldActionsTest, DismissRemovesOnlyThatEntry) {
    hold(kTask, QStringLiteral("t1"), false, QStringLiteral("forbidden"), 3);
    hold(kTask, QStringLiteral("t1"), true, QStringLiteral("refused"), 4);
    // A dismissal needs nothing from sync, hence FollowUp::None. A second one finds no entry and
    // gives an empty optional, which is a different answer from None.
    EXPECT_EQ(await(actions.dismiss(out(kTask, QStringLiteral("t1")))), FollowUp::None);
    EXPECT_FALSE(await(actions.dismiss(out(kTask, QStringLiteral("t1"))))) << "already gone";
    ASSERT_EQ(await(actions.items()).size(), 1);
    EXPECT_TRUE(await(actions.items()).first().incoming);
    EXPECT_EQ(device.pending(), 0) << "a dismissed change is not sent";
}

// Trying again sends a refused local change at the revision the row has now.
TEST_F(SyncHeldActionsTest, RetrySendsALocalChangeAgain) {
    // rev and synced_rev are both 3, so the row counts as settled although the change was set
    // aside; that is why pending is 0 before the retry.
    hold(kTask, QStringLiteral("t1"), false, QStringLiteral("quarantined"), 3);
    EXPECT_EQ(device.pending(), 0);
    // The retry makes the row pending again without raising its revision, so the next record still
    // goes out as 3. The entry kept no copy, so the record's data has to come from the row as it
    // is now. The entry is gone once the change is queued.
    EXPECT_EQ(await(actions.retry(out(kTask, QStringLiteral("t1")))), FollowUp::Sync);
    EXPECT_EQ(device.pending(), 1);
    const QList<SyncRecord> next = await(device.local->pendingRecords(10));
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next.first().rev, 3);
    EXPECT_EQ(next.first().data.value(QStringLiteral("title")).toString(), QStringLiteral("Write copy"));
    EXPECT_EQ(heldCount(), 0);
}

// A refused pulled record is tried again from its kept copy, or pulled anew without one.
TEST_F(SyncHeldActionsTest, RetryTriesAPulledRecordAgain) {
    hold(kTask, QStringLiteral("t9"), true, QStringLiteral("refused"), 4, pulledTask(QStringLiteral("t9"), QStringLiteral("Kept"), 30));
    // waitingIncoming() hands over kept records for the ids asked for, in the form
    // "kind/clientId". A refused entry is not among them, so the first call is empty; the retry
    // turns it into a waiting one and the second call returns t9.
    const QSet<QString> asked{QStringLiteral("task/t9")};
    EXPECT_TRUE(await(device.local->waitingIncoming({}, asked)).isEmpty());
    EXPECT_EQ(await(actions.retry(in(kTask, QStringLiteral("t9")))), FollowUp::Sync);
    const QList<SyncRecord> waiting = await(device.local->waitingIncoming({}, asked));
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting.first().clientId, QStringLiteral("t9"));

    // There is no copy to try again, so the account has to send t8 once more: the follow-up is a
    // sync from scratch, and the entry is dropped at once.
    hold(kTask, QStringLiteral("t8"), true, QStringLiteral("refused"), 4);
    EXPECT_EQ(await(actions.retry(in(kTask, QStringLiteral("t8")))), FollowUp::SyncFromScratch);
    EXPECT_FALSE(itemOf(QStringLiteral("in/task/t8")));

    hold(kTask, QStringLiteral("t7"), true, QStringLiteral("waiting"), 4, pulledTask(QStringLiteral("t7"), QStringLiteral("W"), 31));
    EXPECT_EQ(await(actions.retry(in(kTask, QStringLiteral("t7")))), FollowUp::Sync);
    EXPECT_TRUE(itemOf(QStringLiteral("in/task/t7"))) << "a waiting record stays listed until it applies";
}

// Taking the account's version: my refused change is not sent, and the pulled copy wins over it
// even at a revision below the one this device reached.
TEST_F(SyncHeldActionsTest, TakeAccountCopyLetsThePulledVersionWin) {
    // The edit goes through the triggers and raises t1 above 3. synced_rev then follows, because a
    // refused change is no longer waiting to go out. The reached revision is read back rather than
    // assumed, since the entry has to be held at exactly that number.
    device.exec(QStringLiteral("UPDATE tasks SET title = 'My refused title' WHERE id = 't1'"));
    device.exec(QStringLiteral("UPDATE sync_registry SET synced_rev = rev WHERE client_id = 't1'"));
    const qint64 refusedAt = device.count(QStringLiteral("SELECT rev FROM sync_registry WHERE client_id = 't1'"));
    hold(kTask, QStringLiteral("t1"), false, QStringLiteral("forbidden"), refusedAt);

    SyncRecord account;
    account.kind = kTask;
    account.clientId = QStringLiteral("t1");
    account.rev = 3;
    account.updatedAt = QDateTime::fromSecsSinceEpoch(1700000000);
    account.projectId = QStringLiteral("p1");
    account.data = QJsonObject{{QStringLiteral("id"), QStringLiteral("t1")},        {QStringLiteral("project_id"), QStringLiteral("p1")},
                               {QStringLiteral("number"), 12},                      {QStringLiteral("key_suffix"), QStringLiteral("abc")},
                               {QStringLiteral("title"), QStringLiteral("Write copy")}, {QStringLiteral("status"), QStringLiteral("todo")},
                               {QStringLiteral("priority"), QStringLiteral("medium")}, {QStringLiteral("path"), QStringLiteral("t1")},
                               {QStringLiteral("created_at"), 1700000000},          {QStringLiteral("updated_at"), 1700000000}};
    // Shows the starting point: with no entry and no action, a pulled revision 3 loses to the
    // higher local one. The entry is taken out for this and put back right after, so it cannot
    // influence the result.
    device.exec(QStringLiteral("DELETE FROM sync_held"));
    EXPECT_EQ(await(device.local->applyRemote(account)), SyncApplyResult::Skipped) << "without the action, mine stays";
    hold(kTask, QStringLiteral("t1"), false, QStringLiteral("forbidden"), refusedAt);

    // The follow-up asks for a sync from scratch so that the account's revision 3 is pulled again.
    // The applyRemote() call below plays the part of that pull.
    EXPECT_EQ(await(actions.takeAccountCopy(out(kTask, QStringLiteral("t1")))), FollowUp::SyncFromScratch);
    EXPECT_EQ(device.pending(), 0) << "my change is not sent";
    EXPECT_EQ(heldCount(), 0);
    EXPECT_EQ(await(device.local->applyRemote(account)), SyncApplyResult::Applied);
    EXPECT_EQ(taskColumn(QStringLiteral("title")), QStringLiteral("Write copy"));
    // The registry goes down to the account's 3. Keeping the higher number would leave this device
    // ahead of the account while holding the account's own content.
    EXPECT_EQ(device.count(QStringLiteral("SELECT rev FROM sync_registry WHERE client_id = 't1'")), 3);
}

// My replaced version comes back as a new edit: only what differs, with a new update time, and
// the row again when it was deleted meanwhile.
TEST_F(SyncHeldActionsTest, ReapplyWritesMyVersionBackAsANewEdit) {
    // updated_at is older than the row's, so a plain copy of my version would date the edit before
    // the one it replaces. Title and notes are the columns that differ in content.
    QJsonObject mine{{QStringLiteral("id"), QStringLiteral("t1")},       {QStringLiteral("project_id"), QStringLiteral("p1")},
                     {QStringLiteral("number"), 12},                     {QStringLiteral("key_suffix"), QStringLiteral("abc")},
                     {QStringLiteral("title"), QStringLiteral("Mine")},  {QStringLiteral("notes"), QStringLiteral("my notes")},
                     {QStringLiteral("status"), QStringLiteral("todo")}, {QStringLiteral("priority"), QStringLiteral("medium")},
                     {QStringLiteral("path"), QStringLiteral("/")},      {QStringLiteral("created_at"), 1700000000},
                     {QStringLiteral("updated_at"), 1600000000}};
    hold(kTask, QStringLiteral("t1"), false, QStringLiteral("replaced"), 3, mine);
    const SyncHeldItem item = *itemOf(QStringLiteral("out/task/t1"));
    EXPECT_EQ(item.name, QStringLiteral("Mine")) << "named by my version";
    EXPECT_TRUE(SyncHeldUsecases::actionsFor(item).contains(SyncHeldAction::Reapply));

    EXPECT_EQ(await(actions.reapply(out(kTask, QStringLiteral("t1")))), FollowUp::Sync);
    EXPECT_EQ(taskColumn(QStringLiteral("title")), QStringLiteral("Mine"));
    EXPECT_EQ(taskColumn(QStringLiteral("notes")), QStringLiteral("my notes"));
    EXPECT_GT(device.count(QStringLiteral("SELECT updated_at FROM tasks WHERE id = 't1'")), 1700000000) << "a new edit";
    EXPECT_EQ(device.pending(), 1);
    // Two columns changed but the revision moved just from 3 to 4, so they were written in a
    // single update. One update for each column would have raised it twice.
    EXPECT_EQ(device.count(QStringLiteral("SELECT rev FROM sync_registry WHERE client_id = 't1'")), 4) << "one edit";
    EXPECT_EQ(heldCount(), 0);

    // Nothing differs any more: the entry goes, nothing is written.
    hold(kTask, QStringLiteral("t1"), false, QStringLiteral("replaced"), 4, mine);
    // The row's update time still differs from the 1600000000 in mine, so the time alone does not
    // count as a difference. If it did, each press would make another edit without content.
    EXPECT_EQ(await(actions.reapply(out(kTask, QStringLiteral("t1")))), FollowUp::None);
    EXPECT_EQ(device.count(QStringLiteral("SELECT rev FROM sync_registry WHERE client_id = 't1'")), 4);

    // With the row gone there is nothing to compare against, so my version is inserted as a whole,
    // and the task comes back with its old number 12.
    device.exec(QStringLiteral("DELETE FROM tasks WHERE id = 't1'"));
    hold(kTask, QStringLiteral("t1"), false, QStringLiteral("replaced"), 5, mine);
    EXPECT_EQ(await(actions.reapply(out(kTask, QStringLiteral("t1")))), FollowUp::Sync);
    EXPECT_EQ(taskColumn(QStringLiteral("title")), QStringLiteral("Mine"));
    EXPECT_EQ(taskColumn(QStringLiteral("number")), QStringLiteral("12"));
}

// Task t1's deletion took its checklist item c1 when the account held c1 at revision 3, time
// 1700000200 (the deletion that took it). Applying my t1 again brings c1 back past that revision,
// unless what this device has heard of c1 since is later: a deletion keeps it out, a version kept
// aside is written as the account has it, nothing of mine to send.
TEST_F(SyncHeldActionsTest, ReapplyPutsBackWhatTheDeletionTookUnlessTheAccountHasItLater) {
    // The deletion counts as revision 3 at time 1700000200, and what is known here of c1 is
    // compared by revision first, then by time. 3 at 1700000300 is later because of its time, and
    // 4 at 1700000100 is later in spite of its time. 3 at the very same time is the deletion
    // itself and does not keep c1 out.
    const struct {
        const char *situation;
        // c1's registry row as "rev/synced_rev/time", or empty for none.
        const char *registry;
        // A version of c1 kept aside here: revision, time and title; revision 0 for none.
        qint64 asideRev;
        qint64 asideAt;
        // Whether the entry knows the account's version (entries kept before it did do not).
        bool versionKept;
        // c1 afterwards: its title ("none" when not here) and "rev/synced_rev".
        const char *title;
        const char *version;
    } cases[] = {
        {"its registry row went with the archive", "", 0, 0, true, "Item", "4/0"},
        {"the deletion that took it", "3/3/1700000200", 0, 0, true, "Item", "4/3"},
        {"a later deletion at the same revision", "3/3/1700000300", 0, 0, true, "none", "3/3"},
        {"a later deletion", "4/4/1700000100", 0, 0, true, "none", "4/4"},
        {"a later version kept aside", "3/3/1700000200", 4, 1700000100, true, "Theirs", "4/4"},
        {"a version kept aside from before the taking", "3/3/1700000200", 3, 1700000100, true, "Item", "4/3"},
        {"a later version kept aside, then a later deletion", "5/5/1700000100", 4, 1700000100, true, "none", "5/5"},
        {"an entry kept without the account's version", "", 0, 0, false, "Item", "1/0"},
    };
    const QJsonObject mine{{QStringLiteral("id"), QStringLiteral("t1")},       {QStringLiteral("project_id"), QStringLiteral("p1")},
                           {QStringLiteral("number"), 12},                     {QStringLiteral("key_suffix"), QStringLiteral("abc")},
                           {QStringLiteral("title"), QStringLiteral("Mine")},  {QStringLiteral("status"), QStringLiteral("todo")},
                           {QStringLiteral("priority"), QStringLiteral("medium")}, {QStringLiteral("path"), QStringLiteral("/")},
                           {QStringLiteral("created_at"), 1700000000},         {QStringLiteral("updated_at"), 1700000000}};
    // The same row with two titles: "Item" is what the deletion took, "Theirs" the version kept
    // aside, so the title alone tells which source c1 was written from.
    const auto itemData = [](const QString &title) {
        return QJsonObject{{QStringLiteral("id"), QStringLiteral("c1")},
                           {QStringLiteral("task_id"), QStringLiteral("t1")},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("is_done"), 0},
                           {QStringLiteral("sort_order"), 0},
                           {QStringLiteral("created_at"), 1700000000}};
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.situation);
        // Clears the previous case. The registry rows of c1 go last, so those that deleting t1 may
        // have filed for it are gone as well and the case sets the exact state.
        device.exec(QStringLiteral("DELETE FROM tasks WHERE id = 't1'"));
        device.exec(QStringLiteral("DELETE FROM sync_held"));
        device.exec(QStringLiteral("DELETE FROM sync_registry WHERE kind = 'checklistItem'"));
        // An empty text splits into no parts, which means no registry row. Otherwise
        // "3/3/1700000200" fills rev, synced_rev and, through ?3 used twice, both the change time
        // and the deletion time, so the row counts as deleted.
        if (const QStringList r = QString::fromLatin1(c.registry).split(u'/', Qt::SkipEmptyParts); !r.isEmpty())
            device.exec(QStringLiteral("INSERT INTO sync_registry (kind, client_id, project_id, rev, synced_rev, local_updated_at, deleted_at) "
                                       "VALUES ('checklistItem', 'c1', 'p1', ?1, ?2, ?3, ?3)"),
                        {r[0].toLongLong(), r[1].toLongLong(), r[2].toLongLong()});
        // An incoming entry with status parked is what holds a version aside. Its revision stands
        // in the entry and in the record; its time is in the record, as UTC text.
        if (c.asideRev > 0)
            hold(QStringLiteral("checklistItem"), QStringLiteral("c1"), true, QStringLiteral("parked"), c.asideRev,
                 QJsonObject{{QStringLiteral("kind"), QStringLiteral("checklistItem")},
                             {QStringLiteral("clientId"), QStringLiteral("c1")},
                             {QStringLiteral("rev"), c.asideRev},
                             {QStringLiteral("updatedAt"), QDateTime::fromSecsSinceEpoch(c.asideAt, Qt::UTC).toString(Qt::ISODateWithMs)},
                             {QStringLiteral("projectId"), QStringLiteral("p1")},
                             {QStringLiteral("data"), itemData(QStringLiteral("Theirs"))}});
        hold(kTask, QStringLiteral("t1"), false, QStringLiteral("replaced"), 3, mine);
        // One taken row as the entry stores it: kind, id and its columns, plus the revision and
        // time of the account's version when they were known. Without those the restored c1 starts
        // like a new row at 1/0; with them it goes to 4, one past the 3 the account holds.
        QJsonObject taken{{QStringLiteral("kind"), QStringLiteral("checklistItem")},
                          {QStringLiteral("id"), QStringLiteral("c1")},
                          {QStringLiteral("data"), itemData(QStringLiteral("Item"))}};
        if (c.versionKept) {
            taken.insert(QStringLiteral("rev"), 3);
            taken.insert(QStringLiteral("at"), 1700000200);
        }
        // hold() has no argument for taken_with, so it is added afterwards. The WHERE on t1 keeps
        // the parked entry of c1 untouched.
        device.exec(QStringLiteral("UPDATE sync_held SET taken_with = ? WHERE client_id = 't1'"),
                    {QString::fromUtf8(QJsonDocument(QJsonArray{taken}).toJson(QJsonDocument::Compact))});

        // My t1 is written in each case, also where c1 stays out: what happens to the taken rows
        // does not block the task itself.
        EXPECT_EQ(await(actions.reapply(out(kTask, QStringLiteral("t1")))), FollowUp::Sync);
        EXPECT_EQ(taskColumn(QStringLiteral("title")), QStringLiteral("Mine"));
        EXPECT_EQ(device.text(QStringLiteral("SELECT COALESCE((SELECT title FROM checklist_items WHERE id = 'c1'), 'none')")),
                  QString::fromLatin1(c.title));
        // 4/0, 4/3 and 1/0 leave rev above synced_rev, so c1 is still to be sent. 3/3, 4/4 and 5/5
        // are settled: a later deletion was respected, or Theirs was written at the account's own
        // revision.
        EXPECT_EQ(device.text(QStringLiteral("SELECT rev || '/' || synced_rev FROM sync_registry WHERE kind = 'checklistItem'")),
                  QString::fromLatin1(c.version));
        if (QByteArrayView(c.title) == "Theirs")
            EXPECT_EQ(device.count(QStringLiteral("SELECT COUNT(*) FROM sync_held WHERE client_id = 'c1'")), 0) << "the version kept aside is written";
    }
}

// Dismissing a pulled deletion that waits to keep what it would take would leave its record here
// for good, and the next edit of it would bring it back at the account: refused, and said why.
// Once the record is gone, the entry can go.
TEST_F(SyncHeldActionsTest, AWaitingDeletionIsNotDismissedWhileItsRecordIsHere) {
    // A deletion is told by deletedAt, and its data is empty. Revision 5 is above the row's 3, so
    // listing does not clear the entry as already arrived.
    QJsonObject gone = pulledTask(QStringLiteral("t1"), QString(), 12, 5);
    gone.insert(QStringLiteral("data"), QJsonObject{});
    gone.insert(QStringLiteral("deletedAt"), QStringLiteral("2023-11-14T22:15:00.000Z"));
    hold(kTask, QStringLiteral("t1"), true, QStringLiteral("waiting"), 5, gone);
    // The refusal comes as an exception. ADD_FAILURE covers the case where dismiss() returns
    // normally, which the catch block alone would let pass.
    try {
        await(actions.dismiss(in(kTask, QStringLiteral("t1"))));
        ADD_FAILURE() << "dismissed";
    } catch (const SyncHeldRefusal &refusal) {
        EXPECT_EQ(refusal.sentence(), SyncHeldUsecases::kDeletionKeptUntilArchived);
    }
    EXPECT_TRUE(itemOf(QStringLiteral("in/task/t1")));
    EXPECT_EQ(taskColumn(QStringLiteral("title")), QStringLiteral("Write copy"));

    // With the task gone the same call succeeds, so the refusal depends on the row being here and
    // not on the entry.
    device.exec(QStringLiteral("DELETE FROM tasks WHERE id = 't1'"));
    EXPECT_EQ(await(actions.dismiss(in(kTask, QStringLiteral("t1")))), FollowUp::None);
    EXPECT_FALSE(itemOf(QStringLiteral("in/task/t1")));
}

// My replaced version of a subtask whose parent is gone comes back where it can stand: under its
// nearest ancestor still here, or at the top of its project, as a kept subtask moves.
TEST_F(SyncHeldActionsTest, ReapplyPutsASubtaskWhoseParentIsGoneWhereItCanStand) {
    // parent, path and depth are what t3 should get. My version names t2 with path "/t1/t2/". With
    // t2 gone the nearest ancestor left is t1, giving "/t1/" and depth 1; with t1 deleted neither
    // is left, giving no parent, "/" and depth 0.
    const struct {
        const char *situation;
        const char *deleted;
        const char *parent;
        const char *path;
        qint64 depth;
    } cases[] = {
        {"its parent deleted", "t2", "t1", "/t1/", 1},
        {"its parent and grandparent deleted", "t1", "", "/", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.situation);
        if (device.count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = 't1'")) == 0)
            device.addTask(QStringLiteral("t1"), QStringLiteral("p1"), 12, QStringLiteral("Write copy"));
        device.exec(QStringLiteral("UPDATE tasks SET path = '/' WHERE id = 't1'"));
        // path lists the ancestors between slashes without the task itself, and depth counts them:
        // t2 under t1 has "/t1/" and 1, and t3 under t2 would have "/t1/t2/" and 2.
        device.exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, depth, "
                                   "created_at, updated_at) VALUES ('t2', 'p1', 13, 'abd', 'Parent', 'todo', 'medium', 't1', '/t1/', 1, "
                                   "1700000000, 1700000000)"));
        const QJsonObject mine{{QStringLiteral("id"), QStringLiteral("t3")},         {QStringLiteral("project_id"), QStringLiteral("p1")},
                               {QStringLiteral("number"), 14},                       {QStringLiteral("key_suffix"), QStringLiteral("abe")},
                               {QStringLiteral("title"), QStringLiteral("Mine")},    {QStringLiteral("status"), QStringLiteral("todo")},
                               {QStringLiteral("priority"), QStringLiteral("medium")}, {QStringLiteral("parent_id"), QStringLiteral("t2")},
                               {QStringLiteral("path"), QStringLiteral("/t1/t2/")},  {QStringLiteral("depth"), 2},
                               {QStringLiteral("created_at"), 1700000000},           {QStringLiteral("updated_at"), 1700000000}};
        device.exec(QStringLiteral("DELETE FROM tasks WHERE id = ?"), {QString::fromLatin1(c.deleted)});
        hold(kTask, QStringLiteral("t3"), false, QStringLiteral("replaced"), 3, mine);

        EXPECT_EQ(await(actions.reapply(out(kTask, QStringLiteral("t3")))), FollowUp::Sync);
        // One text for parent, path, depth and title, because a task with the right parent and a
        // stale path would still sit wrongly in the tree. COALESCE is needed since joining with
        // null gives null.
        EXPECT_EQ(device.text(QStringLiteral("SELECT COALESCE(parent_id, '') || '|' || path || '|' || depth || '|' || title FROM tasks "
                                             "WHERE id = 't3'")),
                  QString::fromLatin1(c.parent) + u'|' + QString::fromLatin1(c.path) + u'|' + QString::number(c.depth) + QStringLiteral("|Mine"));
        EXPECT_FALSE(itemOf(QStringLiteral("out/task/t3")));
        // Above 0 rather than exactly 1, since adding and deleting the surrounding tasks also
        // leaves changes to send.
        EXPECT_GT(device.pending(), 0);
        device.exec(QStringLiteral("DELETE FROM tasks WHERE id IN ('t2', 't3')"));
    }
}

// My replaced version of a task is a move under a task that is gone since; the task is still here,
// under another parent. It stays under that parent, and its path and depth, and its subtask's,
// follow where it stands, not the place my version named.
TEST_F(SyncHeldActionsTest, ReapplyOfAMoveUnderAGoneParentKeepsThePathOfWhereTheTaskStands) {
    // parent, path and depth are where t3 really stands; movedPath and movedDepth are what my
    // version claims under t2, which is not inserted here. In the first case both depths are 1, so
    // the path alone could give a wrong write away; in the second both path and depth differ.
    const struct {
        const char *situation;
        const char *parent;
        const char *path;
        qint64 depth;
        const char *movedPath;
        qint64 movedDepth;
    } cases[] = {
        {"under a task, moved to the top of a gone task", "t1", "/t1/", 1, "/t2/", 1},
        {"at the top, moved deep under a gone task", "", "/", 0, "/t1/t2/", 2},
    };
    device.exec(QStringLiteral("UPDATE tasks SET path = '/' WHERE id = 't1'"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.situation);
        device.exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, depth, "
                                   "created_at, updated_at) VALUES ('t3', 'p1', 14, 'abe', 'Mine', 'todo', 'medium', NULLIF(?1, ''), ?2, ?3, "
                                   "1700000000, 1700000000)"),
                    {QString::fromLatin1(c.parent), QString::fromLatin1(c.path), c.depth});
        // t4 hangs below t3 so that a wrong path would show one level down too. For t3 at "/t1/"
        // with depth 1 it gets "/t1/t3/" and 2; for t3 at the top, "/t3/" and 1.
        device.exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, depth, "
                                   "created_at, updated_at) VALUES ('t4', 'p1', 15, 'abf', 'Below', 'todo', 'medium', 't3', ?1 || 't3/', ?2 + 1, "
                                   "1700000000, 1700000000)"),
                    {QString::fromLatin1(c.path), c.depth});
        // The title differs as well as the place, so there is something to write back; a version
        // that differed in its place alone would be refused.
        const QJsonObject mine{{QStringLiteral("id"), QStringLiteral("t3")},         {QStringLiteral("project_id"), QStringLiteral("p1")},
                               {QStringLiteral("number"), 14},                       {QStringLiteral("key_suffix"), QStringLiteral("abe")},
                               {QStringLiteral("title"), QStringLiteral("Mine, moved")}, {QStringLiteral("status"), QStringLiteral("todo")},
                               {QStringLiteral("priority"), QStringLiteral("medium")}, {QStringLiteral("parent_id"), QStringLiteral("t2")},
                               {QStringLiteral("path"), QString::fromLatin1(c.movedPath)}, {QStringLiteral("depth"), c.movedDepth},
                               {QStringLiteral("created_at"), 1700000000},           {QStringLiteral("updated_at"), 1700000000}};
        hold(kTask, QStringLiteral("t3"), false, QStringLiteral("replaced"), 3, mine);

        EXPECT_EQ(await(actions.reapply(out(kTask, QStringLiteral("t3")))), FollowUp::Sync);
        const QString stands = QString::fromLatin1(c.parent) + u'|' + QString::fromLatin1(c.path) + u'|' + QString::number(c.depth);
        EXPECT_EQ(device.text(QStringLiteral("SELECT COALESCE(parent_id, '') || '|' || path || '|' || depth || '|' || title FROM tasks "
                                             "WHERE id = 't3'")),
                  stands + QStringLiteral("|Mine, moved"));
        // Had the path of my version been taken, t4 would either follow to a place under a missing
        // task or no longer match the path of its parent.
        EXPECT_EQ(device.text(QStringLiteral("SELECT path || '|' || depth FROM tasks WHERE id = 't4'")),
                  QString::fromLatin1(c.path) + QStringLiteral("t3/|") + QString::number(c.depth + 1));
        device.exec(QStringLiteral("DELETE FROM tasks WHERE id IN ('t3', 't4')"));
    }
}

// My replaced move of a task under a task that now stands under it would nest the task inside
// itself: "Apply mine again" is refused with why, writes nothing, and the entry stays. The same
// move under a task that stands elsewhere is put back.
TEST_F(SyncHeldActionsTest, ReapplyOfAMoveNeverNestsATaskInsideItself) {
    device.exec(QStringLiteral("UPDATE tasks SET path = '/' WHERE id = 't1'"));
    // t2 stands under t1, and t3 stands beside it. Moving t1 under t2 would make each the ancestor
    // of the other; moving it under t3 is an ordinary move.
    device.exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, depth, "
                               "created_at, updated_at) VALUES ('t2', 'p1', 13, 'abd', 'Below', 'todo', 'medium', 't1', '/t1/', 1, "
                               "1700000000, 1700000000), ('t3', 'p1', 14, 'abe', 'Aside', 'todo', 'medium', NULL, '/', 0, "
                               "1700000000, 1700000000)"));
    device.exec(QStringLiteral("UPDATE sync_registry SET synced_rev = rev"));
    // Builds my version of t1 under the given task: for "t2" the path is "/t2/" and the depth 1.
    // Title and number match the row, so the move is all there is to put back.
    const auto movedUnder = [](const char *parent) {
        return QJsonObject{{QStringLiteral("id"), QStringLiteral("t1")},       {QStringLiteral("project_id"), QStringLiteral("p1")},
                           {QStringLiteral("number"), 12},                     {QStringLiteral("title"), QStringLiteral("Write copy")},
                           {QStringLiteral("parent_id"), QString::fromLatin1(parent)},
                           {QStringLiteral("path"), u'/' + QString::fromLatin1(parent) + u'/'}, {QStringLiteral("depth"), 1}};
    };
    hold(kTask, QStringLiteral("t1"), false, QStringLiteral("replaced"), 3, movedUnder("t2"));
    const qint64 pendingBefore = device.pending();
    // The check has to come before the first write: the pending count, the three paths and the
    // entry are compared afterwards and must be as before.
    try {
        await(actions.reapply(out(kTask, QStringLiteral("t1"))));
        ADD_FAILURE() << "applied";
    } catch (const SyncHeldRefusal &refusal) {
        EXPECT_EQ(refusal.sentence(), QStringLiteral("It cannot be put back, because it would nest inside itself."));
    }
    EXPECT_EQ(device.pending(), pendingBefore) << "nothing written";
    EXPECT_EQ(device.text(QStringLiteral("SELECT group_concat(id || ':' || path, ' ') FROM (SELECT id, path FROM tasks ORDER BY id)")),
              QStringLiteral("t1:/ t2:/t1/ t3:/"));
    EXPECT_TRUE(itemOf(out(kTask, QStringLiteral("t1")).text())) << "the entry stays, with my version";

    // The refused entry goes first, so that the next hold() writes the one entry for this key.
    EXPECT_EQ(await(actions.dismiss(out(kTask, QStringLiteral("t1")))), FollowUp::None);
    hold(kTask, QStringLiteral("t1"), false, QStringLiteral("replaced"), 3, movedUnder("t3"));
    EXPECT_EQ(await(actions.reapply(out(kTask, QStringLiteral("t1")))), FollowUp::Sync);
    // t2 was not part of my version, yet its path has to become "/t3/t1/": a move carries the
    // tasks below along, or their paths would name a chain of ancestors that no longer exists.
    EXPECT_EQ(device.text(QStringLiteral("SELECT group_concat(id || ':' || path, ' ') FROM (SELECT id, path FROM tasks ORDER BY id)")),
              QStringLiteral("t1:/t3/ t2:/t3/t1/ t3:/"));
}

// My replaced change was only a move, under a task deleted since; the task itself still stands at
// the top. Nothing of my change can be put back, so "Apply mine again" is not offered and the entry
// says why; asked anyway it is refused with why, writes nothing and the entry stays. (Tried in the
// program: the button was offered, pressing it dropped the entry and the move was gone unsaid.)
TEST_F(SyncHeldActionsTest, AReplacedMoveUnderAGoneTaskSaysWhyInsteadOfVanishing) {
    device.exec(QStringLiteral("UPDATE tasks SET path = '/', depth = 0 WHERE id = 't1'"));
    device.exec(QStringLiteral("UPDATE sync_registry SET synced_rev = rev"));
    // Title and number equal the row, so parent, path and depth are all that differ, and they
    // depend on t2, which is not here. Where the title differs too, the title is written and the
    // place left out; here that would leave an edit with nothing in it.
    const QJsonObject mine{{QStringLiteral("id"), QStringLiteral("t1")},       {QStringLiteral("project_id"), QStringLiteral("p1")},
                           {QStringLiteral("number"), 12},                     {QStringLiteral("title"), QStringLiteral("Write copy")},
                           {QStringLiteral("parent_id"), QStringLiteral("t2")}, {QStringLiteral("path"), QStringLiteral("/t2/")},
                           {QStringLiteral("depth"), 1}};
    hold(kTask, QStringLiteral("t1"), false, QStringLiteral("replaced"), 3, mine);

    // The offer and the sentence are both settled while listing, so the user learns the reason
    // before trying the action.
    const std::optional<SyncHeldItem> item = itemOf(out(kTask, QStringLiteral("t1")).text());
    ASSERT_TRUE(item);
    EXPECT_FALSE(SyncHeldUsecases::actionsFor(*item).contains(SyncHeldAction::Reapply)) << "offered, though nothing can be put back";
    EXPECT_TRUE(SyncHeldUsecases::sentenceOf(*item).contains(QStringLiteral("deleted"))) << SyncHeldUsecases::sentenceOf(*item).toStdString();

    const qint64 pendingBefore = device.pending();
    try {
        // The answer is kept so that a failure can show it: -1 for no value, otherwise the number
        // of the follow-up.
        const std::optional<FollowUp> followUp = await(actions.reapply(out(kTask, QStringLiteral("t1"))));
        ADD_FAILURE() << "applied, answering " << (followUp ? int(*followUp) : -1);
    } catch (const SyncHeldRefusal &refusal) {
        EXPECT_TRUE(refusal.sentence().contains(QStringLiteral("deleted"))) << refusal.sentence().toStdString();
    }
    EXPECT_EQ(device.pending(), pendingBefore) << "nothing written";
    EXPECT_EQ(device.text(QStringLiteral("SELECT COALESCE(parent_id, '') || '|' || path || '|' || depth FROM tasks WHERE id = 't1'")),
              QStringLiteral("|/|0"));
    EXPECT_TRUE(itemOf(out(kTask, QStringLiteral("t1")).text())) << "the entry stays, with my version";
}

// My replaced version of a row the account deleted with what it belongs to comes back only where
// it can stand: a reference to a phase that is gone is left empty, but a checklist item without
// its task, a phase without its scope, a release note without its version and a tag link without
// its task or tag stand nowhere: "Apply mine again" is not offered, the entry says why, and asked
// anyway it is refused with that sentence and writes nothing.
TEST_F(SyncHeldActionsTest, ReapplyPutsARowWhereItCanStandOrSaysWhyItCannot) {
    // before builds the rows and deletions takes them away, both as SQL; mine is the kept version
    // as JSON. Either goneOwner names what is missing, and check and expected stay empty, or
    // goneOwner is empty and check reads the row written back.
    const struct {
        const char *situation;
        const char *kind;
        const char *id;
        QStringList before;
        QStringList deletions;
        const char *mine;
        // What it belonged to, when it cannot stand; else the row written back.
        const char *goneOwner;
        // What decides is the kind of reference: scope_phase_id on a task or release note may be
        // emptied, while task_id, scope_id, version_id and label_id are what a row hangs on. So
        // rn2 comes back as "v2||Mine", with its version and without its phase.
        const char *check;
        const char *expected;
    } cases[] = {
        {"a checklist item whose task was deleted", "checklistItem", "c1",
         {"INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, created_at, updated_at) "
          "VALUES ('t9', 'p1', 20, 'abd', 'Parent', 'todo', 'medium', '/', 1700000000, 1700000000)",
          "INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('c1', 't9', 'Theirs', 1700000000)"},
         {"DELETE FROM tasks WHERE id = 't9'"},
         R"({"id":"c1","task_id":"t9","title":"Mine","is_done":0,"sort_order":0,"created_at":1700000000})", "task", "", ""},
        {"a phase whose scope was deleted", "scopePhase", "ph1",
         {"INSERT INTO project_scopes (id, project_id, name, created_at, updated_at) VALUES ('sc1', 'p1', 'Scope', 1700000000, 1700000000)",
          "INSERT INTO scope_phases (id, scope_id, name, created_at, updated_at) VALUES ('ph1', 'sc1', 'Theirs', 1700000000, 1700000000)"},
         {"DELETE FROM project_scopes WHERE id = 'sc1'"},
         R"({"id":"ph1","scope_id":"sc1","name":"Mine","status":"planned","sort_order":0,"created_at":1700000000,"updated_at":1700000000})",
         "scope", "", ""},
        {"a release note whose version was deleted", "releaseNote", "rn1",
         {"INSERT INTO versions (id, project_id, name, created_at, updated_at) VALUES ('v1', 'p1', '1.0', 1700000000, 1700000000)",
          "INSERT INTO release_notes (id, version_id, summary, created_at, updated_at) VALUES ('rn1', 'v1', 'Theirs', 1700000000, 1700000000)"},
         {"DELETE FROM versions WHERE id = 'v1'"},
         R"({"id":"rn1","version_id":"v1","kind":"feature","summary":"Mine","is_edited":1,"sort_order":0,"created_at":1700000000,"updated_at":1700000000})",
         "version", "", ""},
        {"a tag link whose task was deleted", "taskLabel", "t9/l1",
         {"INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, created_at, updated_at) "
          "VALUES ('t9', 'p1', 20, 'abd', 'Parent', 'todo', 'medium', '/', 1700000000, 1700000000)",
          "INSERT INTO labels (id, project_id, name, color_value, created_at) VALUES ('l1', 'p1', 'Bug', 1, 1700000000)",
          "INSERT INTO task_labels (task_id, label_id) VALUES ('t9', 'l1')"},
         {"DELETE FROM tasks WHERE id = 't9'"}, R"({"task_id":"t9","label_id":"l1"})", "task", "", ""},
        {"a tag link whose tag was deleted", "taskLabel", "t1/l2",
         {"INSERT INTO labels (id, project_id, name, color_value, created_at) VALUES ('l2', 'p1', 'Idea', 1, 1700000000)",
          "INSERT INTO task_labels (task_id, label_id) VALUES ('t1', 'l2')"},
         {"DELETE FROM labels WHERE id = 'l2'"}, R"({"task_id":"t1","label_id":"l2"})", "task tag", "", ""},
        {"a release note deleted with its phase, its version still here", "releaseNote", "rn2",
         {"INSERT INTO versions (id, project_id, name, created_at, updated_at) VALUES ('v2', 'p1', '2.0', 1700000000, 1700000000)",
          "INSERT INTO project_scopes (id, project_id, name, created_at, updated_at) VALUES ('sc2', 'p1', 'Scope', 1700000000, 1700000000)",
          "INSERT INTO scope_phases (id, scope_id, name, created_at, updated_at) VALUES ('ph2', 'sc2', 'Phase', 1700000000, 1700000000)",
          "INSERT INTO release_notes (id, version_id, scope_phase_id, summary, created_at, updated_at) "
          "VALUES ('rn2', 'v2', 'ph2', 'Theirs', 1700000000, 1700000000)"},
         {"DELETE FROM release_notes WHERE id = 'rn2'", "DELETE FROM scope_phases WHERE id = 'ph2'"},
         R"({"id":"rn2","version_id":"v2","scope_phase_id":"ph2","kind":"feature","summary":"Mine","is_edited":1,"sort_order":0,"created_at":1700000000,"updated_at":1700000000})",
         "", "SELECT version_id || '|' || COALESCE(scope_phase_id, '') || '|' || summary FROM release_notes WHERE id = 'rn2'", "v2||Mine"},
        {"a task deleted with its phase", "task", "t6",
         {"INSERT INTO project_scopes (id, project_id, name, created_at, updated_at) VALUES ('sc3', 'p1', 'Scope', 1700000000, 1700000000)",
          "INSERT INTO scope_phases (id, scope_id, name, created_at, updated_at) VALUES ('ph3', 'sc3', 'Phase', 1700000000, 1700000000)",
          "INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, scope_phase_id, created_at, updated_at) "
          "VALUES ('t6', 'p1', 21, 'abf', 'Theirs', 'todo', 'medium', '/', 'ph3', 1700000000, 1700000000)"},
         {"DELETE FROM tasks WHERE id = 't6'", "DELETE FROM scope_phases WHERE id = 'ph3'"},
         R"({"id":"t6","project_id":"p1","number":21,"key_suffix":"abf","title":"Mine","status":"todo","priority":"medium","path":"/","depth":0,"scope_phase_id":"ph3","created_at":1700000000,"updated_at":1700000000})",
         "", "SELECT COALESCE(scope_phase_id, '') || '|' || title FROM tasks WHERE id = 't6'", "|Mine"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.situation);
        // Rows are inserted and then deleted, rather than just left out, so that the triggers see
        // each record come and go.
        for (const QString &sql : c.before)
            device.exec(sql);
        for (const QString &sql : c.deletions)
            device.exec(sql);
        // Settles what the inserts and deletions filed, so that a difference in the pending count
        // further down can come from the action alone.
        device.exec(QStringLiteral("UPDATE sync_registry SET synced_rev = rev"));
        const QString kind = QString::fromLatin1(c.kind);
        const QString id = QString::fromLatin1(c.id);
        hold(kind, id, false, QStringLiteral("replaced"), 3, QJsonDocument::fromJson(QByteArray(c.mine)).object());
        const std::optional<SyncHeldItem> item = itemOf(out(kind, id).text());
        ASSERT_TRUE(item);
        const bool standsNowhere = *c.goneOwner != '\0';
        const QString why = QStringLiteral("It cannot be put back, because the ") + QString::fromLatin1(c.goneOwner) +
                            QStringLiteral(" it belonged to was deleted.");
        // The offer and the outcome have to agree: Reapply is in the list exactly for the cases
        // where the call below goes through.
        EXPECT_EQ(SyncHeldUsecases::actionsFor(*item).contains(SyncHeldAction::Reapply), !standsNowhere);
        if (!standsNowhere) {
            EXPECT_EQ(await(actions.reapply(out(kind, id))), FollowUp::Sync);
            EXPECT_EQ(device.text(QString::fromLatin1(c.check)), QString::fromLatin1(c.expected));
            EXPECT_FALSE(itemOf(out(kind, id).text()));
            continue;
        }
        // The list puts what happened in front of the reason, with the noun for the kind; the
        // exception below carries the reason alone.
        EXPECT_EQ(SyncHeldUsecases::sentenceOf(*item), QStringLiteral("Another device deleted this ") + SyncHeldUsecases::nounOf(kind) +
                                                          QStringLiteral(" after you changed it. ") + why);
        const qint64 pendingBefore = device.pending();
        try {
            await(actions.reapply(out(kind, id)));
            ADD_FAILURE() << "applied";
        } catch (const SyncHeldRefusal &refusal) {
            EXPECT_EQ(refusal.sentence(), why);
        }
        EXPECT_EQ(device.pending(), pendingBefore) << "nothing written";
        EXPECT_TRUE(itemOf(out(kind, id).text())) << "the entry stays, with my version";
        // Dismissing still works after a refusal, so an entry that cannot be put back does not
        // stay for good.
        EXPECT_EQ(await(actions.dismiss(out(kind, id))), FollowUp::None);
    }
}

// An entry kept without what it started from (by an earlier version, or after signing in
// again) writes back every column that differs, but never the account's value of a column this
// device shows differently: a project showing a key of its own here keeps it.
TEST_F(SyncHeldActionsTest, ReapplyWithoutAStartKeepsAKeyShownOnlyHere) {
    // The account has the key WEB for p2, but p1 already shows WEB here, so this device shows WEB2
    // and keeps the account's value in account_values.
    device.addProject(QStringLiteral("p2"), QStringLiteral("WEB2"), QStringLiteral("Theirs"));
    device.exec(QStringLiteral("UPDATE sync_registry SET rev = 3, synced_rev = 3, account_values = '{\"key\":\"WEB\"}' "
                               "WHERE client_id = 'p2'"));
    // key differs from the row (WEB against WEB2) but equals the account's value, so it is no
    // change of mine; name is one. Without a start to compare with, account_values is what tells
    // the two apart.
    const QJsonObject mine{{QStringLiteral("id"), QStringLiteral("p2")}, {QStringLiteral("key"), QStringLiteral("WEB")},
                           {QStringLiteral("name"), QStringLiteral("Theirs, renamed")}};
    hold(kProject, QStringLiteral("p2"), false, QStringLiteral("replaced"), 3, mine);
    EXPECT_EQ(await(actions.reapply(out(kProject, QStringLiteral("p2")))), FollowUp::Sync);
    EXPECT_EQ(device.text(QStringLiteral("SELECT name FROM projects WHERE id = 'p2'")), QStringLiteral("Theirs, renamed"));
    EXPECT_EQ(device.text(QStringLiteral("SELECT key FROM projects WHERE id = 'p2'")), QStringLiteral("WEB2"));
    // Writing WEB to p2 would have given two projects the same key, so p1 is checked too.
    EXPECT_EQ(device.text(QStringLiteral("SELECT key FROM projects WHERE id = 'p1'")), QStringLiteral("WEB"));
    EXPECT_EQ(heldCount(), 0);
}

// My rename of the project lost to another's; since then this device handed out task 12 and
// raised the counter. Applying my version again writes my name and never takes the counter back
// to what my version held, which would hand out 12 again; a counter of mine past it stays mine.
TEST_F(SyncHeldActionsTest, ReapplyOfAProjectNeverTakesItsTaskCounterBack) {
    // Each pair is the counter in my version and the one expected afterwards. The row's counter is
    // 13, so the result is the larger of the two: 12 against 13 leaves 13, 15 against 13 gives 15.
    for (const auto &[held, after] : {std::pair{12, 13}, std::pair{15, 15}}) {
        SCOPED_TRACE(held);
        // Puts name and counter back for the second turn, since the first has written my name.
        // Without that the name would no longer differ.
        device.exec(QStringLiteral("UPDATE projects SET name = 'Website', next_task_number = 13 WHERE id = 'p1'"));
        device.exec(QStringLiteral("UPDATE sync_registry SET synced_rev = rev"));
        const QJsonObject mine{{QStringLiteral("id"), QStringLiteral("p1")}, {QStringLiteral("key"), QStringLiteral("WEB")},
                               {QStringLiteral("name"), QStringLiteral("Website, mine")}, {QStringLiteral("next_task_number"), held}};
        hold(kProject, QStringLiteral("p1"), false, QStringLiteral("replaced"), 3, mine);
        EXPECT_EQ(await(actions.reapply(out(kProject, QStringLiteral("p1")))), FollowUp::Sync);
        EXPECT_EQ(device.text(QStringLiteral("SELECT name FROM projects WHERE id = 'p1'")), QStringLiteral("Website, mine"));
        EXPECT_EQ(device.count(QStringLiteral("SELECT next_task_number FROM projects WHERE id = 'p1'")), after);
        EXPECT_EQ(heldCount(), 0);
    }
}

// Two entries of t1 that exist but do not suit the action asked for, and one key without an entry.
// Such a call is not a refusal with a sentence: it gives no value, and neither the entries nor the
// pending count change.
TEST_F(SyncHeldActionsTest, ActionsThatDoNotFitChangeNothing) {
    hold(kTask, QStringLiteral("t1"), false, QStringLiteral("keymoved"), 3);
    hold(kTask, QStringLiteral("t1"), true, QStringLiteral("waiting"), 4);
    // Functions rather than started tasks, so each action begins inside the loop and is checked
    // before the next one runs.
    const QList<std::pair<const char *, std::function<QCoro::Task<std::optional<FollowUp>>()>>> misfits = {
        {"retry a notice", [&] { return actions.retry(out(kTask, QStringLiteral("t1"))); }},
        {"take the account's version of a pulled record", [&] { return actions.takeAccountCopy(in(kTask, QStringLiteral("t1"))); }},
        {"reapply a notice", [&] { return actions.reapply(out(kTask, QStringLiteral("t1"))); }},
        {"act on an entry that is not there", [&] { return actions.dismiss(out(kTask, QStringLiteral("none"))); }},
    };
    for (const auto &[what, act] : misfits) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(await(act()));
        EXPECT_EQ(heldCount(), 2);
        EXPECT_EQ(device.pending(), 0);
    }
}

// A key as its parts, for a failure to name.
QStringList shown(const std::optional<SyncHeldKey> &key) {
    // Lists of text compare with == and print readably in a failure. A missing key becomes a list
    // of one element, which cannot equal the three parts of a real one.
    return key ? QStringList{key->incoming ? QStringLiteral("in") : QStringLiteral("out"), key->kind, key->clientId}
               : QStringList{QStringLiteral("no key")};
}

// The list names an entry by its key's text, and the action reads the entry back from it.
TEST(SyncHeldKeys, TextRoundTripsAnyKindAndIdAndBadTextIsRefused) {
    const QString longKind(1000, u'k');
    // Kind and id are escaped so that the two separating slashes stay the only plain ones:
    // "p1/a/b" becomes "p1%2Fa%2Fb". The percent sign is escaped as well, or the id "%2F%25" would
    // be read back as "/%"; it becomes "%252F%2525".
    struct Case {
        const char *what;
        QString kind;
        QString id;
        bool incoming;
        const char *text; // nullptr: only the round trip is checked
    } cases[] = {
        {"a plain record", QStringLiteral("task"), QStringLiteral("t1"), true, "in/task/t1"},
        {"an id holding slashes", QStringLiteral("projectTag"), QStringLiteral("p1/a/b"), false, "out/projectTag/p1%2Fa%2Fb"},
        {"a kind holding a slash", QStringLiteral("task/x"), QStringLiteral("t1"), true, "in/task%2Fx/t1"},
        {"slashes in both", QStringLiteral("x/y"), QStringLiteral("a/"), true, nullptr},
        {"percent signs", QStringLiteral("50%"), QStringLiteral("%2F%25"), true, "in/50%25/%252F%2525"},
        {"spaces", QStringLiteral(" a kind "), QStringLiteral(" an id "), false, nullptr},
        {"a kind of 1,000 characters", longKind, QStringLiteral("t1"), true, nullptr},
        {"an empty id", QStringLiteral("task"), QString(), true, "in/task/"},
        {"an empty kind and id", QString(), QString(), false, "out//"},
        // A pulled entry whose kind could not be read is listed without one.
        {"no kind", QString(), QStringLiteral("unreadable-0a1b-0"), true, "in//unreadable-0a1b-0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const SyncHeldKey key{c.kind, c.id, c.incoming};
        // The exact text is compared where a case gives one; the round trip has to hold for each
        // case, empty kind and id included.
        if (c.text) {
            EXPECT_EQ(key.text(), QString::fromUtf8(c.text));
        }
        EXPECT_EQ(shown(SyncHeldKey::parse(key.text())), shown(key));
    }
    // Keys as they were written before kinds and ids were escaped still read.
    struct Earlier {
        // An unescaped id runs from the second slash to the end, further slashes included, so
        // "out/projectTag/p1/a/b" has the id "p1/a/b". A percent sign that starts no valid escape,
        // as in "50%" or "%zz", is kept as it stands.
        const char *text;
        const char *kind;
        const char *id;
    } earlier[] = {
        {"out/projectTag/p1/a/b", "projectTag", "p1/a/b"},
        {"in/task/50%", "task", "50%"},
        {"out/taskLabel/t1/%zz", "taskLabel", "t1/%zz"},
    };
    for (const Earlier &e : earlier)
        EXPECT_EQ(shown(SyncHeldKey::parse(QString::fromUtf8(e.text))),
                  shown(SyncHeldKey{QString::fromUtf8(e.kind), QString::fromUtf8(e.id), e.text[0] == 'i'}))
            << e.text;
    // A key needs a direction of in or out and two slashes. "in/task" has no id part and is
    // refused, while "in/task/" above is a valid empty id; "up" and an empty direction are refused
    // too.
    for (const char *bad : {"", "in", "in/task", "up/task/t1", "/task/t1"})
        EXPECT_FALSE(SyncHeldKey::parse(QString::fromUtf8(bad))) << bad;
}

} // namespace
} // namespace tovrin

namespace tovrin {
namespace {

// What each cause offers, and which causes keep the status from settling.
TEST(SyncHeldRules, EachCauseOffersWhatFitsIt) {
    using A = SyncHeldAction;
    using Status = SyncHeldEntry::Status;
    // The lists are compared in order, so they also fix the order of the actions. Retry goes with
    // changes and records that can be tried again, Reapply with a replaced version that was kept,
    // and TakeAccountCopy with a refused or set-aside edit but not with a creation. The moved key
    // is the one cause here that needs no attention.
    struct Case {
        const char *situation;
        bool incoming;
        Status status;
        bool creation;
        bool hasCopy;
        QList<A> actions;
        bool attention;
    } cases[] = {
        {"a viewer's refused edit", false, Status::Forbidden, false, false, {A::Open, A::Retry, A::TakeAccountCopy, A::Dismiss}, true},
        {"a viewer's refused creation", false, Status::Forbidden, true, false, {A::Open, A::Retry, A::Dismiss}, true},
        {"a change set aside", false, Status::Quarantined, false, false, {A::Open, A::Retry, A::TakeAccountCopy, A::Dismiss}, true},
        {"my replaced version", false, Status::Replaced, false, true, {A::Open, A::Reapply, A::Dismiss}, true},
        {"a replaced version not kept", false, Status::Replaced, false, false, {A::Open, A::Dismiss}, true},
        {"a pulled record waiting", true, Status::Waiting, false, true, {A::Retry, A::Dismiss}, true},
        {"a refused pulled record", true, Status::Refused, false, false, {A::Retry, A::Dismiss}, true},
        {"a moved project key", false, Status::KeyMoved, false, true, {A::Open, A::Dismiss}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.situation);
        SyncHeldItem item(SyncHeldEntry{QStringLiteral("task"), QStringLiteral("t1"), c.incoming, c.status, QString(), 1, {}});
        // With a project id the outgoing cases offer Open; the two pulled ones do not, although
        // they have one too. Clearing it afterwards shows that Open depends on it, as the rest of
        // the item stays the same.
        item.projectId = QStringLiteral("p1");
        item.creation = c.creation;
        item.hasCopy = c.hasCopy;
        EXPECT_EQ(SyncHeldUsecases::actionsFor(item), c.actions);
        EXPECT_EQ(SyncHeldUsecases::needsAttention(item), c.attention);
        item.projectId.clear();
        EXPECT_FALSE(SyncHeldUsecases::actionsFor(item).contains(A::Open)) << "only a project on this device opens";
    }
}

// A project deletion that waits until what only this device has of the project is kept: dismissing
// it would leave the project here for good, so only "Try again" is offered while it is here.
TEST(SyncHeldRules, AWaitingDeletionIsNotDismissedWhileItsRecordIsHere) {
    using A = SyncHeldAction;
    using Status = SyncHeldEntry::Status;
    // Dismiss is missing just when three things hold at once: a deletion, waiting, with its record
    // here. Changing one of them brings it back: the record gone, an update instead of a deletion,
    // or refused instead of waiting.
    struct Case {
        const char *situation;
        const char *kind;
        bool deletion;
        bool onDevice;
        Status status;
        QList<A> actions;
    } cases[] = {
        {"a project deletion waiting", "project", true, true, Status::Waiting, {A::Retry}},
        {"a project deletion whose project is gone", "project", true, false, Status::Waiting, {A::Retry, A::Dismiss}},
        {"a project update waiting", "project", false, true, Status::Waiting, {A::Retry, A::Dismiss}},
        {"a task deletion waiting", "task", true, true, Status::Waiting, {A::Retry}},
        {"a task deletion whose task is gone", "task", true, false, Status::Waiting, {A::Retry, A::Dismiss}},
        {"a refused project deletion", "project", true, true, Status::Refused, {A::Retry, A::Dismiss}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.situation);
        SyncHeldItem item(SyncHeldEntry{QString::fromLatin1(c.kind), QStringLiteral("p1"), true, c.status, QString(), 2, {}});
        item.deletion = c.deletion;
        item.onDevice = c.onDevice;
        EXPECT_EQ(SyncHeldUsecases::actionsFor(item), c.actions);
        EXPECT_TRUE(SyncHeldUsecases::needsAttention(item));
    }
}

// My deletion that a later change replaced, of a row kept here quietly: "Apply mine again" sends
// the deletion again, and where the role refuses that, the entry says why instead of offering it.
TEST(SyncHeldRules, AReplacedDeletionOfARowKeptQuietlyIsOfferedAgainUnlessTheRoleRefuses) {
    using A = SyncHeldAction;
    // The item has no copy, which for a replaced version would rule Reapply out; resendsDeletion
    // is what brings it back in. Open is missing because the item has no project id.
    SyncHeldItem item(SyncHeldEntry{QStringLiteral("task"), QStringLiteral("t1"), false, SyncHeldEntry::Status::Replaced,
                                    QStringLiteral("deletion"), 2, {}});
    item.resendsDeletion = true;
    EXPECT_EQ(SyncHeldUsecases::actionsFor(item), (QList<A>{A::Reapply, A::Dismiss}));
    EXPECT_EQ(SyncHeldUsecases::sentenceOf(item),
              QStringLiteral("A newer change from another device replaced your version. Apply yours again to keep it."));
    // The refusal text takes Reapply out of the actions and replaces "Apply yours again to keep
    // it." in the sentence, so the entry does not advise what it no longer offers.
    item.reapplyRefusal = QStringLiteral("You can view this project but not change it, so your version cannot be applied again.");
    EXPECT_EQ(SyncHeldUsecases::actionsFor(item), (QList<A>{A::Dismiss}));
    EXPECT_EQ(SyncHeldUsecases::sentenceOf(item), QStringLiteral("A newer change from another device replaced your version. ") +
                                                      item.reapplyRefusal);
}

// One item is filled in step by step, and each check depends on what was set before it: first
// little more than the kind and status, then name, key, project and role, and at last the creation
// flag.
TEST(SyncHeldRules, TextsNameTheRecordAndSayWhatIsTrue) {
    SyncHeldItem item(SyncHeldEntry{QStringLiteral("task"), QStringLiteral("t1"), false, SyncHeldEntry::Status::Forbidden, QString(), 3, {}});
    EXPECT_EQ(SyncHeldUsecases::titleOf(item), QStringLiteral("A task on this device"));
    // The blanks around the name have to be trimmed: the title and the accessible names show
    // "Write copy".
    item.name = QStringLiteral("  Write copy ");
    item.key = QStringLiteral("WEB-12-abc");
    item.project = QStringLiteral("Website");
    item.onDevice = true;
    item.access = SyncProjectAccess::View;
    EXPECT_EQ(SyncHeldUsecases::titleOf(item), QStringLiteral("Write copy"));
    EXPECT_EQ(SyncHeldUsecases::detailsOf(item), QString::fromUtf8("WEB-12-abc · Website"));
    EXPECT_TRUE(SyncHeldUsecases::sentenceOf(item).contains(QStringLiteral("The account's version is unchanged.")));
    // The same item told as a creation: the account does not have the record, so the words about
    // its unchanged version give way to saying that the task is only here.
    item.creation = true;
    EXPECT_EQ(SyncHeldUsecases::sentenceOf(item),
              QStringLiteral("You can view this project but not add to it, so the account did not take this new task. It is only on this device."));
    // With several entries listed, a bare "Dismiss" would not tell someone using a screen reader
    // which entry it belongs to, so the accessible name carries the record's name and key.
    struct Named {
        SyncHeldAction action;
        const char *name;
    } names[] = {
        {SyncHeldAction::Open, "Open “Write copy” (WEB-12-abc)"},
        {SyncHeldAction::Retry, "Try “Write copy” (WEB-12-abc) again"},
        {SyncHeldAction::TakeAccountCopy, "Discard my change to “Write copy” (WEB-12-abc) and take the account's version"},
        {SyncHeldAction::Reapply, "Apply my version of “Write copy” (WEB-12-abc) again"},
        {SyncHeldAction::Dismiss, "Dismiss “Write copy” (WEB-12-abc)"},
    };
    for (const Named &n : names)
        EXPECT_EQ(SyncHeldUsecases::accessibleNameOf(n.action, item), QString::fromUtf8(n.name));
}

// A change the account refused is explained by the role the account has on its project now: a
// viewer's is view only, one without a role (another account's project, or an access that ended)
// stays on this device, and while the roles are not known nothing is said of them.
TEST(SyncHeldRules, ARefusalIsToldByTheAccountsRoleOnTheProject) {
    using Access = SyncProjectAccess;
    // GoneSince: my refused edit, kept with the entry, of a row the account deleted afterwards.
    enum Change { Edit, Creation, Deletion, Overtaken, GoneSince };
    // A sentence has two parts: the opening depends on access, the ending on what became of the
    // record. Unknown and Change share the plain opening that says nothing of a role; View speaks
    // of adding for a creation and of changing otherwise. None ends with "It stays on this
    // device." unless the account's version came back or the account has deleted the record since.
    struct Case {
        Access access;
        Change change;
        const char *sentence;
    } cases[] = {
        {Access::None, Creation, "This project belongs to another account, or your access to it has ended, so the account did not take this task. It stays on this device."},
        {Access::None, Edit, "This project belongs to another account, or your access to it has ended, so the account did not take your change. It stays on this device."},
        {Access::None, Deletion, "This project belongs to another account, or your access to it has ended, so the account did not take your deletion. It stays on this device."},
        {Access::None, Overtaken, "This project belongs to another account, or your access to it has ended, so the account did not take your change. The account's version is back on this device."},
        {Access::View, Creation, "You can view this project but not add to it, so the account did not take this new task. It is only on this device."},
        {Access::View, Edit, "You can view this project but not change it, so the account did not take your change. The account's version is unchanged."},
        {Access::View, Deletion, "You can view this project but not change it, so the account did not take your deletion. The account still has this task."},
        {Access::View, Overtaken, "You can view this project but not change it, so the account did not take your change. The account's version is back on this device."},
        {Access::Unknown, Creation, "The account did not take this new task. It is only on this device."},
        {Access::Unknown, Edit, "The account did not take your change. The account's version is unchanged."},
        {Access::Change, Deletion, "The account did not take your deletion. The account still has this task."},
        {Access::None, GoneSince, "This project belongs to another account, or your access to it has ended, so the account did not take your change. The account has since deleted this task."},
        {Access::Change, GoneSince, "The account did not take your change. The account has since deleted this task."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sentence);
        SyncHeldItem item(SyncHeldEntry{QStringLiteral("task"), QStringLiteral("t1"), false, SyncHeldEntry::Status::Forbidden, QString(), 3, {}});
        item.access = c.access;
        item.onDevice = c.change != Deletion && c.change != GoneSince;
        item.creation = c.change == Creation;
        item.overtaken = c.change == Overtaken || c.change == GoneSince;
        item.hasCopy = c.change == GoneSince;
        EXPECT_EQ(SyncHeldUsecases::sentenceOf(item), QString::fromUtf8(c.sentence));
    }
}

} // namespace
} // namespace tovrin

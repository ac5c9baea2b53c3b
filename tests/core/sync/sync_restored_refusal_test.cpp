// A change of mine the account refused, after the account's copy came back over it: what later
// versions, later verdicts, an upgrade and a row that cannot stand do to its entry and its row.
#include "sync_stand_in_fixture.h"

#include "core/db/connection.h"
#include "core/db/schema_upgrades.h"
#include "core/sync/sync_held_actions.h"

namespace tovrin {
namespace {

using test::await;
using test::SyncAccountFixture;

class SyncRestoredRefusal : public test::SyncTwoDeviceTest {
public:
    void refuseTasks() {
        f.server.sync().setForbidden([](const QJsonObject &r) { return r.value(QStringLiteral("kind")) == QStringLiteral("task"); });
    }
    void refuseNothing() { f.server.sync().setForbidden({}); }
    // `change` made on `c` is refused, and the account's copy comes back over it.
    void refusedOn(SyncAccountFixture::Client &c, const QString &change) {
        c.device->exec(change);
        refuseTasks();
        ASSERT_FALSE(run(c).failure);
        refuseNothing();
    }

    // Project p1 with task t1 on both devices.
    void taskOnBoth(SyncAccountFixture::Client &a, SyncAccountFixture::Client &b) {
        a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Website"));
        a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
        ASSERT_FALSE(run(a).failure);
        ASSERT_FALSE(run(b).failure);
    }
    static QString entry(SyncAccountFixture::Client &c, const QString &what, const QString &id = QStringLiteral("t1")) {
        return c.device->text(QStringLiteral("SELECT ") + what + QStringLiteral(" FROM sync_held WHERE kind = 'task' AND client_id = ? AND direction = 'out'"),
                              {id});
    }
    static std::optional<SyncHeldItem> item(SyncAccountFixture::Client &c, const QString &id = QStringLiteral("t1")) {
        SyncHeldActions actions(c.device->database);
        for (const SyncHeldItem &i : await(actions.items()))
            if (i.kind == QStringLiteral("task") && i.clientId == id && !i.incoming)
                return i;
        return std::nullopt;
    }
    // The program starts again on the same file.
    void restart(SyncAccountFixture::Client &c, const QString &name) {
        c.service.reset();
        c.remote.reset();
        c.api.reset();
        c.device.reset();
        c = f.device(name, false, true);
    }
};

// My edit refused, the account's copy back; I edit the row again. A second refusal brings the
// account's copy back again over the new edit, and the entry keeps the new edit; an edit the
// account takes ends the entry.
class SyncRestoredRefusalEditedAgain : public SyncRestoredRefusal, public ::testing::WithParamInterface<bool> {};

TEST_P(SyncRestoredRefusalEditedAgain, IsJudgedAfresh) {
    const bool refusedAgain = GetParam();
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    taskOnBoth(a, b);
    a.device->exec(QStringLiteral("UPDATE tasks SET title = 'mine 1' WHERE id = 't1'"));
    refuseTasks();
    ASSERT_FALSE(run(a).failure);
    ASSERT_EQ(a.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Task"));
    ASSERT_EQ(entry(a, QStringLiteral("restored")), QStringLiteral("1"));

    a.device->exec(QStringLiteral("UPDATE tasks SET title = 'mine 2' WHERE id = 't1'"));
    if (!refusedAgain)
        refuseNothing();
    ASSERT_FALSE(run(a).failure);
    refuseNothing();
    if (refusedAgain) {
        EXPECT_EQ(a.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Task"))
            << "the account's copy comes back over the second refusal too";
        EXPECT_EQ(entry(a, QStringLiteral("json_extract(record, '$.title')")), QStringLiteral("mine 2"));
        const std::optional<SyncHeldItem> i = item(a);
        ASSERT_TRUE(i);
        EXPECT_TRUE(i->overtaken);
        EXPECT_FALSE(await(SyncHeldActions(a.device->database).retry({QStringLiteral("task"), QStringLiteral("t1"), false})));
    } else {
        EXPECT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_held WHERE client_id = 't1'")), 0);
        EXPECT_EQ(f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("t1"))->value(QStringLiteral("data")).toObject().value(QStringLiteral("title")),
                  QStringLiteral("mine 2"));
    }
    ASSERT_FALSE(run(b).failure);
    expectConverged({&a, &b});
}

INSTANTIATE_TEST_SUITE_P(Verdicts, SyncRestoredRefusalEditedAgain, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "RefusedAgain" : "Taken"; });

// A file of the version before the account's return was recorded: my refused deletion's copy had
// come back (nothing of mine kept, as that version kept a deletion); the row holds, settled, the
// account's revision, not the refused one, and the upgrade marks it by that. The account's later
// versions of the row must not read as mine: the entry stays my deletion, overtaken, and ends
// when the account deletes the row too.
TEST_F(SyncRestoredRefusal, ARefusedDeletionWhoseCopyCameBackBeforeTheUpgradeStaysMyDeletion) {
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    taskOnBoth(a, b);
    refusedOn(a, QStringLiteral("DELETE FROM tasks WHERE id = 't1'"));
    ASSERT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = 't1'")), 1) << "the account's copy came back";
    ASSERT_EQ(entry(a, QStringLiteral("COALESCE(record, 'none')")), QStringLiteral("none"));

    // Back to the version before, as a file of it would be, and opened again.
    a.service.reset();
    a.remote.reset();
    a.api.reset();
    a.device.reset();
    {
        db::Connection raw = db::Connection::open(f.dir.filePath(QStringLiteral("a.sqlite")));
        raw.exec(QStringLiteral("ALTER TABLE sync_held DROP COLUMN restored"));
        raw.exec(QStringLiteral("PRAGMA user_version = 27"));
    }
    {
        // Opened as the program opens a file: upgraded.
        db::AppDatabase::Options options;
        options.path = f.dir.filePath(QStringLiteral("a.sqlite"));
        options.upgrade = [](db::Connection &c, int fromVersion) { db::upgradeSchema(c, fromVersion); };
        db::AppDatabase upgraded(std::move(options));
        await(upgraded.read([](db::Connection &c) { return c.scalar(QStringLiteral("SELECT 1")); }));
    }
    a = f.device(QStringLiteral("a"), false, true);
    ASSERT_EQ(entry(a, QStringLiteral("restored")), QStringLiteral("1")) << "the row moved off the refused revision";

    for (const char *title : {"theirs 2", "theirs 3"}) {
        b.device->exec(QStringLiteral("UPDATE tasks SET title = ? WHERE id = 't1'"), {QString::fromUtf8(title)});
        ASSERT_FALSE(run(b).failure);
        ASSERT_FALSE(run(a).failure);
        EXPECT_EQ(a.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QString::fromUtf8(title));
        EXPECT_EQ(entry(a, QStringLiteral("COALESCE(record, 'none')")), QStringLiteral("none")) << "after " << title;
        const std::optional<SyncHeldItem> i = item(a);
        ASSERT_TRUE(i);
        EXPECT_TRUE(i->overtaken) << "after " << title << ": " << SyncHeldUsecases::sentenceOf(*i).toStdString();
        EXPECT_FALSE(SyncHeldUsecases::actionsFor(*i).contains(SyncHeldAction::Retry)) << "after " << title;
    }
    EXPECT_EQ(a.device->pending(), 0);

    b.device->exec(QStringLiteral("DELETE FROM tasks WHERE id = 't1'"));
    ASSERT_FALSE(run(b).failure);
    ASSERT_FALSE(run(a).failure);
    EXPECT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_held WHERE client_id = 't1'")), 0)
        << "the account holds what was mine: " << entry(a, QStringLiteral("COALESCE(record, 'none')")).toStdString();
    expectConverged({&a, &b});
}

// My refused edit's copy came back; the account then deletes the row. The entry keeps my edit,
// and says what it is: an edit the account did not take, not a deletion of mine that the account
// still holds.
TEST_F(SyncRestoredRefusal, AnEditWhoseRowTheAccountDeletedSinceIsNotToldAsMyDeletion) {
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    taskOnBoth(a, b);
    refusedOn(a, QStringLiteral("UPDATE tasks SET title = 'mine' WHERE id = 't1'"));
    b.device->exec(QStringLiteral("DELETE FROM tasks WHERE id = 't1'"));
    ASSERT_FALSE(run(b).failure);
    ASSERT_FALSE(run(a).failure);

    const std::optional<SyncHeldItem> i = item(a);
    ASSERT_TRUE(i) << "my refused edit stays listed";
    const QString sentence = SyncHeldUsecases::sentenceOf(*i);
    EXPECT_FALSE(sentence.contains(QStringLiteral("your deletion"))) << sentence.toStdString();
    EXPECT_FALSE(sentence.contains(QStringLiteral("still has"))) << sentence.toStdString();
    EXPECT_EQ(sentence, QStringLiteral("The account did not take your change. The account has since deleted this task."));
    EXPECT_TRUE(SyncHeldUsecases::actionsFor(*i).contains(SyncHeldAction::Dismiss));
    expectConverged({&a, &b});
}

// My refused edit of a task the account deleted: the account's deletion comes back over it. A
// checklist item another device put under the task before the deletion reached it is at the
// account: here it is kept quietly, as under any task gone here, never listed as waiting.
TEST_F(SyncRestoredRefusal, WhatTheAccountHoldsUnderARowItsDeletionCameBackOverIsKeptQuietly) {
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    taskOnBoth(a, b);
    b.device->exec(QStringLiteral("DELETE FROM tasks WHERE id = 't1'"));
    ASSERT_FALSE(run(b).failure);
    refusedOn(a, QStringLiteral("UPDATE tasks SET title = 'mine' WHERE id = 't1'"));
    ASSERT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = 't1'")), 0) << "the account's deletion came back";
    ASSERT_EQ(entry(a, QStringLiteral("restored")), QStringLiteral("1"));

    f.server.sync().inject(f.userId, test::wire(QStringLiteral("checklistItem"), QStringLiteral("c1"),
                                                QJsonObject{{QStringLiteral("id"), QStringLiteral("c1")}, {QStringLiteral("task_id"), QStringLiteral("t1")},
                                                            {QStringLiteral("title"), QStringLiteral("Step")}, {QStringLiteral("is_done"), false},
                                                            {QStringLiteral("sort_order"), 0}, {QStringLiteral("created_at"), 1700000000}},
                                                QStringLiteral("p1")));
    ASSERT_FALSE(run(a).failure);
    EXPECT_FALSE(listed(*a.device, QStringLiteral("checklistItem"), QStringLiteral("c1"), SyncHeldEntry::Status::Waiting));
    EXPECT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_held WHERE direction = 'in' AND status = 'waiting'")), 0);
}

// My refused edit's copy came back; I then delete the task here, not yet sent. The account still
// holds the task: the entry must not say the account deleted it.
TEST_F(SyncRestoredRefusal, AnEditWhoseRowIDeletedHereIsNotToldAsTheAccountsDeletion) {
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    taskOnBoth(a, b);
    a.device->exec(QStringLiteral("UPDATE tasks SET title = 'mine' WHERE id = 't1'"));
    refuseTasks();
    ASSERT_FALSE(run(a).failure);
    refuseNothing();
    ASSERT_EQ(entry(a, QStringLiteral("restored")), QStringLiteral("1"));
    a.device->exec(QStringLiteral("DELETE FROM tasks WHERE id = 't1'"));
    ASSERT_TRUE(f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("t1")).has_value());

    const std::optional<SyncHeldItem> i = item(a);
    ASSERT_TRUE(i);
    EXPECT_EQ(SyncHeldUsecases::sentenceOf(*i), QStringLiteral("The account did not take your change. You have since deleted this task here."));

    // The account takes my deletion: nothing is left to tell.
    ASSERT_FALSE(run(a).failure);
    EXPECT_FALSE(item(a)) << SyncHeldUsecases::sentenceOf(item(a).value_or(SyncHeldItem{})).toStdString();
    EXPECT_TRUE(f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("t1"))->contains(QStringLiteral("deletedAt")));
}

// My refused edit's copy came back: the account holds the task. A subtask I add under it later
// goes out like any other and reaches the other device; nothing of it is listed.
TEST_F(SyncRestoredRefusal, ASubtaskAddedUnderItLaterGoesOut) {
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    taskOnBoth(a, b);
    refusedOn(a, QStringLiteral("UPDATE tasks SET title = 'mine' WHERE id = 't1'"));
    ASSERT_EQ(entry(a, QStringLiteral("restored")), QStringLiteral("1"));

    a.device->addTask(QStringLiteral("sub"), QStringLiteral("p1"), 2);
    a.device->exec(QStringLiteral("UPDATE tasks SET parent_id = 't1', path = '/t1/', depth = 1 WHERE id = 'sub'"));
    ASSERT_FALSE(run(a).failure);
    EXPECT_TRUE(f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("sub")).has_value());
    EXPECT_FALSE(item(a, QStringLiteral("sub")));
    EXPECT_EQ(a.device->pending(), 0);
    ASSERT_FALSE(run(b).failure);
    EXPECT_EQ(b.device->text(QStringLiteral("SELECT parent_id FROM tasks WHERE id = 'sub'")), QStringLiteral("t1"));
}

// My deletion of a task is refused while another device edits it, so the task's copy comes after
// its subtask's in the pull, on the same pull or (cut at its page limit) a later one. The subtask
// is the other device's, put under the task meanwhile, or mine, deleted with the task and refused
// with it. The task comes back here and the subtask is written under it.
struct ParentCase {
    const char *name;
    bool cut;
    bool subtaskMine;
};

class SyncRestoredRefusalParent : public SyncRestoredRefusal, public ::testing::WithParamInterface<ParentCase> {};

TEST_P(SyncRestoredRefusalParent, WhatStandsUnderMyRefusedDeletionIsWritten) {
    const ParentCase &p = GetParam();
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    SyncAccountFixture::Client &author = p.subtaskMine ? a : b;
    const auto addSubtask = [&] {
        author.device->exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, "
                                           "path, depth, created_at, updated_at) VALUES ('sub', 'p1', 2, 'abc', 'Under it', 'todo', "
                                           "'medium', 't1', '/t1/', 1, 1700000000, 1700000000)"));
        author.device->exec(QStringLiteral("UPDATE projects SET next_task_number = 3 WHERE id = 'p1'"));
    };
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Website"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
    if (p.subtaskMine)
        addSubtask();
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(b).failure);
    a.device->exec(QStringLiteral("DELETE FROM tasks WHERE id = 't1'"));
    if (!p.subtaskMine) {
        addSubtask();
        ASSERT_FALSE(run(b).failure);
    }
    if (p.cut) {
        const QString at = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
        for (int n = 0; n < SyncUsecases::kMaxPages; ++n)
            f.server.sync().inject(f.userId, test::wireDeletion(QStringLiteral("task"), QStringLiteral("elsewhere-%1").arg(n),
                                                               QStringLiteral("p9"), 2, at));
        f.server.sync().setPageSize(1);
    }
    b.device->exec(QStringLiteral("UPDATE tasks SET title = 'theirs' WHERE id = 't1'"));
    ASSERT_FALSE(run(b).failure);
    refuseTasks();
    ASSERT_FALSE(run(a).failure);
    refuseNothing();
    // The cycle a cut pull chains brings the rest.
    if (p.cut)
        ASSERT_FALSE(run(a).failure);

    EXPECT_EQ(a.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("theirs"));
    EXPECT_EQ(a.device->text(QStringLiteral("SELECT parent_id FROM tasks WHERE id = 'sub'")), QStringLiteral("t1"));
    EXPECT_EQ(a.device->text(QStringLiteral("SELECT path FROM tasks WHERE id = 'sub'")), QStringLiteral("/t1/"));
    QStringList held;
    for (const SyncHeldEntry &e : a.device->held())
        held << e.kind + u'/' + e.clientId + (e.incoming ? QStringLiteral(" in") : QStringLiteral(" out"));
    held.sort();
    const QStringList refusals = p.subtaskMine ? QStringList{QStringLiteral("task/sub out"), QStringLiteral("task/t1 out")}
                                               : QStringList{QStringLiteral("task/t1 out")};
    EXPECT_EQ(held, refusals);
    f.server.sync().setPageSize(100);
    ASSERT_FALSE(run(b).failure);
    expectConverged({&a, &b});
}

INSTANTIATE_TEST_SUITE_P(Pulls, SyncRestoredRefusalParent,
                         ::testing::Values(ParentCase{"TheirsWhole", false, false}, ParentCase{"TheirsCutBetween", true, false},
                                           ParentCase{"MineWhole", false, true}, ParentCase{"MineCutBetween", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A phase live at the account under a roadmap scope the account deleted stands on no device; a
// task naming it is written with the phase emptied. The phase is not gone for good: when its scope
// comes back at the account, the phase comes back here, and so must the task's phase, or this
// device says everything is synced with a task the account holds in another phase; and an edit of
// the task here must not empty the phase at the account.
class SyncEmptiedPhase : public SyncRestoredRefusal {
public:
    // Device a pushes task t1 in phase ph1 of scope sc1, and phase ph2 of scope sc2; the account
    // then deletes sc1 and keeps ph1 (a later edit of it went through). A new device pulls it
    // all: ph1 stands nowhere there, and t1 is written without its phase.
    SyncAccountFixture::Client newDeviceWithTheTaskOutOfItsPhase() {
        auto a = f.device(QStringLiteral("a"), true, true);
        a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Website"));
        a.device->exec(QStringLiteral("INSERT INTO project_scopes (id, project_id, name, created_at, updated_at) VALUES ('sc1', 'p1', "
                                      "'Scope', 1700000000, 1700000000), ('sc2', 'p1', 'Other scope', 1700000000, 1700000000)"));
        a.device->exec(QStringLiteral("INSERT INTO scope_phases (id, scope_id, name, created_at, updated_at) VALUES ('ph1', 'sc1', "
                                      "'Phase', 1700000000, 1700000000), ('ph2', 'sc2', 'Other', 1700000000, 1700000000)"));
        a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
        a.device->exec(QStringLiteral("UPDATE tasks SET scope_phase_id = 'ph1' WHERE id = 't1'"));
        EXPECT_FALSE(run(a).failure);
        scope = *f.server.sync().record(f.userId, QStringLiteral("projectScope"), QStringLiteral("sc1"));
        f.server.sync().inject(f.userId, test::wireDeletion(QStringLiteral("projectScope"), QStringLiteral("sc1"), QStringLiteral("p1"), 2,
                                                           QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs)));
        auto d = f.device(QStringLiteral("d"), true, true);
        EXPECT_FALSE(run(d).failure);
        EXPECT_EQ(d.device->count(QStringLiteral("SELECT COUNT(*) FROM scope_phases WHERE id = 'ph1'")), 0);
        EXPECT_EQ(phaseHere(d), QStringLiteral("none"));
        return d;
    }
    // The scope comes back at the account (its author applied it again), and the device syncs.
    void scopeComesBack(SyncAccountFixture::Client &d) {
        QJsonObject back = scope;
        back.insert(QStringLiteral("rev"), 3);
        back.insert(QStringLiteral("updatedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        f.server.sync().inject(f.userId, back);
        ASSERT_FALSE(run(d).failure);
        ASSERT_FALSE(run(d).failure);
        ASSERT_EQ(d.device->count(QStringLiteral("SELECT COUNT(*) FROM scope_phases WHERE id = 'ph1'")), 1) << "the phase comes back";
    }
    static QString phaseHere(SyncAccountFixture::Client &d) {
        return d.device->text(QStringLiteral("SELECT COALESCE(scope_phase_id, 'none') FROM tasks WHERE id = 't1'"));
    }
    QString phaseAtAccount() {
        return f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("t1"))->value(QStringLiteral("data")).toObject()
            .value(QStringLiteral("scope_phase_id")).toString(QStringLiteral("none"));
    }
    QJsonObject scope;
};

class SyncEmptiedReference : public SyncEmptiedPhase, public ::testing::WithParamInterface<bool> {};

TEST_P(SyncEmptiedReference, ComesBackWithWhatItNames) {
    const bool editedHere = GetParam();
    auto d = newDeviceWithTheTaskOutOfItsPhase();
    if (editedHere) {
        d.device->exec(QStringLiteral("UPDATE tasks SET title = 'Renamed here' WHERE id = 't1'"));
        ASSERT_FALSE(run(d).failure);
        EXPECT_EQ(phaseAtAccount(), QStringLiteral("ph1")) << "an edit of the title empties the phase at the account";
    }
    scopeComesBack(d);
    EXPECT_EQ(phaseHere(d), phaseAtAccount());
    EXPECT_EQ(phaseAtAccount(), QStringLiteral("ph1"));
    // Nothing listed and nothing pending: this device reads as synced.
    EXPECT_TRUE(d.device->held().isEmpty());
    expectConverged({&d});
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncEmptiedReference, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "EditedHere" : "Untouched"; });

// A task and its subtask whose phase stands nowhere here (written emptied on pull), both renamed
// here; another device deletes the task with it. Applying the task again brings both back with my
// titles: the subtask's own entry ends with it, and each goes out in the phase the account has, not
// taken out of it. Should the phase stand here again by then (its scope came back), both are back
// in it here too.
class SyncRestoredRefusalTakenPhase : public SyncEmptiedPhase, public ::testing::WithParamInterface<bool> {};

TEST_P(SyncRestoredRefusalTakenPhase, ASubtaskWithAnEmptiedPhaseComesBackWithItsTaskAndItsEntryEnds) {
    const bool phaseBackFirst = GetParam();
    auto a = f.device(QStringLiteral("a"), true, true);
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Website"));
    a.device->exec(QStringLiteral("INSERT INTO project_scopes (id, project_id, name, created_at, updated_at) VALUES ('sc1', 'p1', 'Scope', "
                                  "1700000000, 1700000000)"));
    a.device->exec(QStringLiteral("INSERT INTO scope_phases (id, scope_id, name, created_at, updated_at) VALUES ('ph1', 'sc1', 'Phase', "
                                  "1700000000, 1700000000)"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
    a.device->exec(QStringLiteral("UPDATE tasks SET scope_phase_id = 'ph1' WHERE id = 't1'"));
    a.device->exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, depth, "
                                  "scope_phase_id, created_at, updated_at) VALUES ('sub', 'p1', 2, 'abc', 'Under it', 'todo', 'medium', "
                                  "'t1', '/t1/', 1, 'ph1', 1700000000, 1700000000)"));
    a.device->exec(QStringLiteral("UPDATE projects SET next_task_number = 3 WHERE id = 'p1'"));
    ASSERT_FALSE(run(a).failure);
    scope = *f.server.sync().record(f.userId, QStringLiteral("projectScope"), QStringLiteral("sc1"));
    f.server.sync().inject(f.userId, test::wireDeletion(QStringLiteral("projectScope"), QStringLiteral("sc1"), QStringLiteral("p1"), 2,
                                                       QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs)));
    auto d = f.device(QStringLiteral("d"), true, true);
    ASSERT_FALSE(run(d).failure);
    ASSERT_EQ(d.device->text(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE scope_phase_id IS NULL")), QStringLiteral("2"));

    d.device->exec(QStringLiteral("UPDATE tasks SET title = 'Mine' WHERE id = 't1'"));
    d.device->exec(QStringLiteral("UPDATE tasks SET title = 'Under it, mine' WHERE id = 'sub'"));
    a.device->exec(QStringLiteral("UPDATE tasks SET title = 'Theirs' WHERE id IN ('t1', 'sub')"));
    a.device->exec(QStringLiteral("DELETE FROM tasks WHERE id = 't1'"));
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(d).failure);
    ASSERT_EQ(d.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    ASSERT_TRUE(listed(*d.device, QStringLiteral("task"), QStringLiteral("sub"), SyncHeldEntry::Status::Replaced));
    if (phaseBackFirst)
        ASSERT_NO_FATAL_FAILURE(scopeComesBack(d));

    SyncHeldActions actions(d.device->database);
    EXPECT_EQ(await(actions.reapply(SyncHeldKey{QStringLiteral("task"), QStringLiteral("t1"), false})), SyncHeldFollowUp::Sync);
    ASSERT_FALSE(run(d).failure);
    EXPECT_EQ(d.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 'sub'")), QStringLiteral("Under it, mine"));
    EXPECT_FALSE(item(d, QStringLiteral("sub"))) << "the subtask is back with my version and still listed";
    const std::optional<QJsonObject> sub = f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("sub"));
    ASSERT_TRUE(sub);
    EXPECT_FALSE(sub->contains(QStringLiteral("deletedAt")));
    EXPECT_EQ(sub->value(QStringLiteral("data")).toObject().value(QStringLiteral("scope_phase_id")).toString(QStringLiteral("none")),
              QStringLiteral("ph1"))
        << "the subtask went out with its phase emptied";
    EXPECT_EQ(d.device->text(QStringLiteral("SELECT COALESCE(scope_phase_id, 'none') FROM tasks WHERE id = 'sub'")),
              phaseBackFirst ? QStringLiteral("ph1") : QStringLiteral("none"));

    // The applied task itself: my title, and the account's phase, here once it stands here again.
    const std::optional<QJsonObject> task = f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("t1"));
    ASSERT_TRUE(task);
    EXPECT_FALSE(task->contains(QStringLiteral("deletedAt")));
    const QJsonObject taskData = task->value(QStringLiteral("data")).toObject();
    EXPECT_EQ(taskData.value(QStringLiteral("title")).toString(), QStringLiteral("Mine"));
    EXPECT_EQ(taskData.value(QStringLiteral("scope_phase_id")).toString(QStringLiteral("none")), QStringLiteral("ph1"))
        << "the applied task went out with its phase emptied";
    EXPECT_EQ(d.device->text(QStringLiteral("SELECT COALESCE(scope_phase_id, 'none') FROM tasks WHERE id = 't1'")),
              phaseBackFirst ? QStringLiteral("ph1") : QStringLiteral("none"));
    EXPECT_TRUE(d.device->held().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncRestoredRefusalTakenPhase, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "PhaseBackFirst" : "PhaseStillGone"; });

// The subtask stood in its phase when the deletion took it with its task; the account deletes the
// phase's scope after that, before I apply my version of the task again. The phase reference
// empties on deletion: the subtask comes back with it emptied, as any other row in that phase.
TEST_F(SyncRestoredRefusal, ASubtaskWhosePhaseWentAfterItWasTakenComesBackWithItsTask) {
    auto a = f.device(QStringLiteral("a"), true, true);
    auto d = f.device(QStringLiteral("d"), true, true);
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"), QStringLiteral("Website"));
    a.device->exec(QStringLiteral("INSERT INTO project_scopes (id, project_id, name, created_at, updated_at) VALUES ('sc1', 'p1', 'Scope', "
                                  "1700000000, 1700000000)"));
    a.device->exec(QStringLiteral("INSERT INTO scope_phases (id, scope_id, name, created_at, updated_at) VALUES ('ph1', 'sc1', 'Phase', "
                                  "1700000000, 1700000000)"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
    a.device->exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, depth, "
                                  "scope_phase_id, created_at, updated_at) VALUES ('sub', 'p1', 2, 'abc', 'Under it', 'todo', 'medium', "
                                  "'t1', '/t1/', 1, 'ph1', 1700000000, 1700000000)"));
    a.device->exec(QStringLiteral("UPDATE projects SET next_task_number = 3 WHERE id = 'p1'"));
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(d).failure);

    d.device->exec(QStringLiteral("UPDATE tasks SET title = 'Mine' WHERE id = 't1'"));
    a.device->exec(QStringLiteral("UPDATE tasks SET title = 'Theirs' WHERE id = 't1'"));
    a.device->exec(QStringLiteral("DELETE FROM tasks WHERE id = 't1'"));
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(d).failure);
    ASSERT_EQ(d.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    ASSERT_TRUE(listed(*d.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Replaced));
    a.device->exec(QStringLiteral("DELETE FROM project_scopes WHERE id = 'sc1'"));
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(d).failure);
    ASSERT_EQ(d.device->count(QStringLiteral("SELECT COUNT(*) FROM scope_phases")), 0);

    SyncHeldActions actions(d.device->database);
    EXPECT_EQ(await(actions.reapply(SyncHeldKey{QStringLiteral("task"), QStringLiteral("t1"), false})), SyncHeldFollowUp::Sync);
    ASSERT_EQ(d.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Mine"));
    EXPECT_EQ(d.device->text(QStringLiteral("SELECT parent_id || ' ' || COALESCE(scope_phase_id, 'none') FROM tasks WHERE id = 'sub'")),
              QStringLiteral("t1 none"))
        << "the subtask did not come back with its task";
    ASSERT_FALSE(run(d).failure);
    ASSERT_FALSE(run(a).failure);
    const std::optional<QJsonObject> sub = f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("sub"));
    ASSERT_TRUE(sub);
    EXPECT_FALSE(sub->contains(QStringLiteral("deletedAt"))) << "the subtask stayed deleted at the account";
    expectConverged({&a, &d});
}

// The same emptied phase, and the user here puts the task in another phase, and may take it out
// of that one again after it went out: each is a change of mine, sent as it is, and the emptied
// phase coming back does not take the task from what was set here.
class SyncEmptiedReferenceSetHere : public SyncEmptiedPhase, public ::testing::WithParamInterface<bool> {};

TEST_P(SyncEmptiedReferenceSetHere, GoesOutAndStays) {
    const bool clearedAgain = GetParam();
    auto d = newDeviceWithTheTaskOutOfItsPhase();
    d.device->exec(QStringLiteral("UPDATE tasks SET scope_phase_id = 'ph2' WHERE id = 't1'"));
    ASSERT_FALSE(run(d).failure);
    EXPECT_EQ(phaseAtAccount(), QStringLiteral("ph2"));
    const QString expected = clearedAgain ? QStringLiteral("none") : QStringLiteral("ph2");
    if (clearedAgain) {
        d.device->exec(QStringLiteral("UPDATE tasks SET scope_phase_id = NULL WHERE id = 't1'"));
        ASSERT_FALSE(run(d).failure);
        EXPECT_EQ(phaseAtAccount(), expected);
    }

    scopeComesBack(d);
    EXPECT_EQ(phaseHere(d), expected);
    EXPECT_EQ(phaseAtAccount(), expected);
    EXPECT_TRUE(d.device->held().isEmpty());
    expectConverged({&d});
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncEmptiedReferenceSetHere, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "ClearedAgain" : "Kept"; });

// My refused edit's copy came back and the entry keeps my version; I sign in to the same account
// again, which sends every row again. The row holds the account's version, no change of mine:
// whether the account takes it again or refuses it, my refused version stays listed.
class SyncRestoredRefusalSignIn : public SyncRestoredRefusal, public ::testing::WithParamInterface<bool> {
public:
    // My rename of t1 refused, the account's copy back over it, the entry keeping my version;
    // the account goes on refusing tasks when `stillRefused`.
    void renameRefusedAndRestored(SyncAccountFixture::Client &a, SyncAccountFixture::Client &b, bool stillRefused) {
        taskOnBoth(a, b);
        a.device->exec(QStringLiteral("UPDATE tasks SET title = 'mine' WHERE id = 't1'"));
        refuseTasks();
        ASSERT_FALSE(run(a).failure);
        if (!stillRefused)
            refuseNothing();
        ASSERT_EQ(entry(a, QStringLiteral("json_extract(record, '$.title')")), QStringLiteral("mine"));
    }
};

TEST_P(SyncRestoredRefusalSignIn, KeepsMyRefusedVersion) {
    const bool stillRefused = GetParam();
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    ASSERT_NO_FATAL_FAILURE(renameRefusedAndRestored(a, b, stillRefused));

    await(a.service->prepareClaim(f.userId));
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(a).failure);
    refuseNothing();
    EXPECT_EQ(a.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Task"));
    EXPECT_EQ(entry(a, QStringLiteral("COALESCE(json_extract(record, '$.title'), 'none')")), QStringLiteral("mine"))
        << "status " << entry(a, QStringLiteral("status")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Verdicts, SyncRestoredRefusalSignIn, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "RefusedAgain" : "TakenAgain"; });

// As above, signed in again twice: the first sign-in's push settles the row, so the second sends
// the account's version as one more row, and it must still not read as a verdict on mine.
TEST_P(SyncRestoredRefusalSignIn, KeepsMyRefusedVersionOverASecondSignIn) {
    const bool stillRefused = GetParam();
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    ASSERT_NO_FATAL_FAILURE(renameRefusedAndRestored(a, b, stillRefused));

    for (int n = 0; n < 2; ++n) {
        await(a.service->prepareClaim(f.userId));
        ASSERT_FALSE(run(a).failure);
        ASSERT_FALSE(run(a).failure);
        EXPECT_EQ(entry(a, QStringLiteral("COALESCE(json_extract(record, '$.title'), 'none')")), QStringLiteral("mine"))
            << "after sign-in " << n + 1 << ", status " << entry(a, QStringLiteral("status")).toStdString();
    }
    refuseNothing();
    EXPECT_EQ(a.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Task"));
}

// My edit is refused and the pull that would bring the account's copy back fails; the next cycle
// comes with or without the program starting again. The account's copy still comes back over my
// refused edit, and the entry keeps my version.
class SyncRestoredRefusalFailedPull : public SyncRestoredRefusal, public ::testing::WithParamInterface<bool> {};

TEST_P(SyncRestoredRefusalFailedPull, TheAccountsCopyStillComesBack) {
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    taskOnBoth(a, b);
    a.device->exec(QStringLiteral("UPDATE tasks SET title = 'mine' WHERE id = 't1'"));
    refuseTasks();
    f.server.sync().answerNextPull("not a page");
    bool failed = false;
    try {
        failed = run(a).failure.has_value();
    } catch (const std::exception &) {
        failed = true;
    }
    refuseNothing();
    ASSERT_TRUE(failed);
    ASSERT_TRUE(listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Forbidden));

    if (GetParam())
        restart(a, QStringLiteral("a"));
    ASSERT_FALSE(run(a).failure);
    ASSERT_FALSE(run(a).failure);
    EXPECT_EQ(a.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Task"));
    EXPECT_EQ(entry(a, QStringLiteral("COALESCE(json_extract(record, '$.title'), 'none')")), QStringLiteral("mine"));
    expectConverged({&a, &b});
}

INSTANTIATE_TEST_SUITE_P(Cycles, SyncRestoredRefusalFailedPull, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "AfterARestart" : "Running"; });

// The account comes to hold my refused edit, made again on another device, as every edit is
// made: at its own time. The entry ends, whether the account's copy that comes back already holds
// it or a later version does: the account holds what was mine.
class SyncRestoredRefusalSameValues : public SyncRestoredRefusal, public ::testing::WithParamInterface<bool> {};

TEST_P(SyncRestoredRefusalSameValues, EndTheEntry) {
    const bool atTheRestore = GetParam();
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    taskOnBoth(a, b);
    const auto theirs = [&] {
        b.device->exec(QStringLiteral("UPDATE tasks SET title = 'mine', updated_at = 1700000200 WHERE id = 't1'"));
        ASSERT_FALSE(run(b).failure);
    };
    if (atTheRestore)
        theirs();
    a.device->exec(QStringLiteral("UPDATE tasks SET title = 'mine', updated_at = 1700000100 WHERE id = 't1'"));
    refuseTasks();
    ASSERT_FALSE(run(a).failure);
    refuseNothing();
    if (!atTheRestore) {
        ASSERT_EQ(entry(a, QStringLiteral("json_extract(record, '$.title')")), QStringLiteral("mine"));
        theirs();
        ASSERT_FALSE(run(a).failure);
    }
    EXPECT_EQ(a.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("mine"));
    EXPECT_EQ(a.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_held WHERE client_id = 't1'")), 0)
        << "still listed: " << SyncHeldUsecases::sentenceOf(item(a).value_or(SyncHeldItem{})).toStdString();
    expectConverged({&a, &b});
}

INSTANTIATE_TEST_SUITE_P(Versions, SyncRestoredRefusalSameValues, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "TheCopyThatComesBack" : "ALaterOne"; });


// A change refused in a cycle, on an account holding more than one cut pull brings: the refusal
// sends the next pull back to the beginning for the account's copy. Refused once, the cycle after
// the cut one goes on from where it stopped; refused in every cycle, each pull starts again at the
// beginning, is cut at the same page, and never reaches what the account holds after it.
class SyncRefusalOverACutPull : public SyncRestoredRefusal, public ::testing::WithParamInterface<bool> {};

TEST_P(SyncRefusalOverACutPull, ThePullStillReachesTheEnd) {
    const bool everyCycle = GetParam();
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    taskOnBoth(a, b);
    const QString at = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
    for (int n = 0; n < SyncUsecases::kMaxPages; ++n)
        f.server.sync().inject(f.userId, test::wireDeletion(QStringLiteral("task"), QStringLiteral("elsewhere-%1").arg(n),
                                                           QStringLiteral("p9"), 2, at));
    b.device->addTask(QStringLiteral("late"), QStringLiteral("p1"), 2, QStringLiteral("Late"));
    ASSERT_FALSE(run(b).failure);
    f.server.sync().setPageSize(1);
    // Two cycles: one cut pull and the rest.
    for (int n = 0; n < 2; ++n) {
        if (n == 0 || everyCycle) {
            a.device->exec(QStringLiteral("UPDATE tasks SET title = ? WHERE id = 't1'"), {QStringLiteral("mine %1").arg(n)});
            refuseTasks();
        }
        ASSERT_FALSE(run(a).failure);
        refuseNothing();
    }
    EXPECT_EQ(a.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 'late'")), QStringLiteral("Late"))
        << "the cycle pulled the same first pages again";
    EXPECT_EQ(a.device->text(QStringLiteral("SELECT title FROM tasks WHERE id = 't1'")), QStringLiteral("Task"));
    f.server.sync().setPageSize(100);
}

INSTANTIATE_TEST_SUITE_P(Refused, SyncRefusalOverACutPull, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "EveryCycle" : "Once"; });

} // namespace
} // namespace tovrin

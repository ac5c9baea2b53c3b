// A pulled deletion whose records come over several pages: what waits for the pull's end, what
// the end settles at once, and what another device does between the pages.
#include "sync_stand_in_fixture.h"

#include "core/sync/sync_held_actions.h"

namespace tovrin {
namespace {

using test::await;
using test::SyncAccountFixture;

const QString kDeletedProject = QStringLiteral("p1");

class SyncPulledDeletionEnd : public test::SyncTwoDeviceTest {
public:
    // The other device's keepers take the work; its notices are collected.
    void keepOn(SyncAccountFixture::Client &c) {
        const auto keep = [this](SyncKeptWork work) -> QCoro::Task<std::optional<QString>> {
            if (!work.isEmpty())
                kept.append(std::move(work));
            co_return std::nullopt;
        };
        c.service->setRecordDeletionKeeper(keep);
        c.service->setProjectDeletionKeeper(keep);
        c.service->setKeptNotice([this](const QString &sentence) { told << sentence; });
    }
    QStringList copies() const {
        QStringList out;
        for (const SyncKeptWork &w : kept)
            for (const SyncKeptCopy &copy : w.copies)
                out << copy.kind + u'/' + copy.clientId;
        out.sort();
        return out;
    }
    static void addTask(SyncAccountFixture::Client &c, const QString &id, const QString &projectId, const QString &parent, int number,
                        const QString &title) {
        const QString path = parent.isEmpty() ? QStringLiteral("/") : QStringLiteral("/") + parent + u'/';
        c.device->exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, "
                                      "depth, created_at, updated_at) VALUES (?, ?, ?, 'abc', ?, 'todo', 'medium', ?, ?, ?, 1700000000, "
                                      "1700000000)"),
                       {id, projectId, qint64(number), title, parent.isEmpty() ? db::SqlValue() : db::SqlValue(parent), path,
                        qint64(parent.isEmpty() ? 0 : 1)});
        c.device->exec(QStringLiteral("UPDATE projects SET next_task_number = ?2 WHERE id = ?1 AND next_task_number < ?2"),
                       {projectId, qint64(number + 1)});
    }
    struct Devices {
        SyncAccountFixture::Client owner;
        SyncAccountFixture::Client other;
    };
    struct OwnersTask {
        const char *id;
        const char *parent; // "" at the top
        const char *title;
    };
    // The owner's project with its tasks, numbered in order, on both devices; the other device's
    // keepers take the work.
    Devices projectOnBoth(std::initializer_list<OwnersTask> tasks) {
        Devices d{f.device(QStringLiteral("owner"), true, true), f.device(QStringLiteral("other"), true, true)};
        keepOn(d.other);
        d.owner.device->addProject(kDeletedProject, QStringLiteral("WEB"), QStringLiteral("Website"));
        int number = 0;
        for (const OwnersTask &t : tasks)
            addTask(d.owner, QString::fromUtf8(t.id), kDeletedProject, QString::fromUtf8(t.parent), ++number, QString::fromUtf8(t.title));
        EXPECT_FALSE(run(d.owner).failure);
        EXPECT_FALSE(run(d.other).failure);
        return d;
    }
    static void addItem(SyncAccountFixture::Client &c, const QString &id, const QString &task) {
        c.device->exec(QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES (?, ?, 'Item', 1700000000)"),
                       {id, task});
    }
    // The account's deletion, made a minute ago by a device that never saw the other's work.
    qint64 nextRev(const QString &kind, const QString &id) {
        const std::optional<QJsonObject> atAccount = f.server.sync().record(f.userId, kind, id);
        return atAccount ? atAccount->value(QStringLiteral("rev")).toInteger() + 1 : 2;
    }
    // At the revision after the account's.
    void gone(const QString &kind, const QString &id, const QString &projectId) {
        f.server.sync().inject(f.userId, test::wireDeletion(kind, id, projectId, nextRev(kind, id), deletedAt));
    }
    // Records of another project this device never held, to fill pages.
    void filler(int n) {
        for (int i = 0; i < n; ++i)
            gone(QStringLiteral("task"), QStringLiteral("elsewhere-%1").arg(i), QStringLiteral("p9"));
    }
    bool deletedAtAccount(const QString &kind, const QString &id) {
        const std::optional<QJsonObject> atAccount = f.server.sync().record(f.userId, kind, id);
        return atAccount && atAccount->contains(QStringLiteral("deletedAt"));
    }
    bool liveAtAccount(const QString &kind, const QString &id) {
        const std::optional<QJsonObject> atAccount = f.server.sync().record(f.userId, kind, id);
        return atAccount && !atAccount->contains(QStringLiteral("deletedAt"));
    }
    QString heldText(SyncAccountFixture::Client &c) {
        QStringList out;
        for (const SyncHeldEntry &e : c.device->held())
            out << e.kind + u'/' + e.clientId + (e.incoming ? QStringLiteral(" in ") : QStringLiteral(" out ")) +
                       QString::number(int(e.status)) + u' ' + e.reason;
        return out.join(u'\n');
    }

    const QString deletedAt = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
    QList<SyncKeptWork> kept;
    QStringList told;
};

// Ids are read back through JSON lists on the walk: a parent whose id holds a quote, a backslash,
// a control character or letters beyond ASCII still has its children found, so the walk that
// waits while more pages come and the one at the pull's end both keep them.
class SyncPulledDeletionOddIds : public SyncPulledDeletionEnd, public ::testing::WithParamInterface<const char *> {};

TEST_P(SyncPulledDeletionOddIds, TheWalkFindsWhatStandsUnderTheDeletedRow) {
    const QString id = QString::fromUtf8(GetParam());
    const QString synced = id + QStringLiteral("-s");
    const QString mine = id + QStringLiteral("-m");
    const QString item = id + QStringLiteral("-c");
    auto owner = f.device(QStringLiteral("owner"), true, true);
    auto other = f.device(QStringLiteral("other"), true, true);
    keepOn(other);
    owner.device->addProject(kDeletedProject, QStringLiteral("WEB"), QStringLiteral("Website"));
    addTask(owner, id, kDeletedProject, {}, 1, QStringLiteral("Parent"));
    addTask(owner, synced, kDeletedProject, id, 2, QStringLiteral("Synced"));
    ASSERT_FALSE(run(owner).failure);
    ASSERT_FALSE(run(other).failure);
    addTask(other, mine, kDeletedProject, id, 3, QStringLiteral("Mine"));
    addItem(other, item, id);
    ASSERT_FALSE(run(other).failure);

    gone(QStringLiteral("task"), id, kDeletedProject);
    gone(QStringLiteral("task"), synced, kDeletedProject);
    filler(3);
    f.server.sync().setPageSize(1);
    ASSERT_FALSE(run(other).failure);
    ASSERT_FALSE(run(other).failure);

    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = ? AND parent_id IS NULL"), {mine}), 1)
        << "the subtask of mine moved up";
    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 1);
    EXPECT_EQ(copies(), QStringList{QStringLiteral("checklistItem/") + item});
    EXPECT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_TRUE(other.device->held().isEmpty()) << heldText(other).toStdString();
    EXPECT_EQ(other.device->pending(), 0);
    EXPECT_TRUE(liveAtAccount(QStringLiteral("task"), mine));
    EXPECT_TRUE(deletedAtAccount(QStringLiteral("task"), synced));
}

INSTANTIATE_TEST_SUITE_P(Ids, SyncPulledDeletionOddIds,
                         ::testing::Values("plain", "a\"quote", "back\\slash", "tab\there", "line\nbreak", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80",
                                           "[\"x\",1]", "' OR ''='", "\x7F" "del"),
                         [](const auto &info) { return "Id" + std::to_string(info.index); });

// A task deletion whose record names the deleted project while the task stands in another project
// here: it goes to the pull's end with that project's deletion and is written there.
TEST_F(SyncPulledDeletionEnd, ADeletionNamingAnotherProjectIsWrittenAtThePullsEnd) {
    auto owner = f.device(QStringLiteral("owner"), true, true);
    auto other = f.device(QStringLiteral("other"), true, true);
    keepOn(other);
    owner.device->addProject(kDeletedProject, QStringLiteral("WEB"), QStringLiteral("Website"));
    owner.device->addProject(QStringLiteral("p2"), QStringLiteral("APP"), QStringLiteral("App"));
    addTask(owner, QStringLiteral("a"), kDeletedProject, {}, 1, QStringLiteral("In the project"));
    addTask(owner, QStringLiteral("t"), QStringLiteral("p2"), {}, 1, QStringLiteral("Elsewhere here"));
    ASSERT_FALSE(run(owner).failure);
    ASSERT_FALSE(run(other).failure);
    addTask(other, QStringLiteral("mine"), kDeletedProject, {}, 2, QStringLiteral("Mine"));
    ASSERT_FALSE(run(other).failure);

    // The project's and the task's deletions on one page, the project's other task on the next.
    gone(QStringLiteral("project"), kDeletedProject, kDeletedProject);
    gone(QStringLiteral("task"), QStringLiteral("t"), kDeletedProject);
    gone(QStringLiteral("task"), QStringLiteral("a"), kDeletedProject);
    filler(3);
    f.server.sync().setPageSize(2);
    ASSERT_FALSE(run(other).failure);

    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 0);
    EXPECT_EQ(copies(), QStringList{QStringLiteral("task/mine")});
    EXPECT_TRUE(other.device->held().isEmpty()) << heldText(other).toStdString();
    EXPECT_EQ(other.device->pending(), 0);
}

// A project's deletion waits over a pull cut at its page limit, with its tasks' deletions (one of
// them waiting for what it holds of mine); the program starts again before the next cycle. That
// cycle keeps this device's work once, in one archive, tells of no move, and leaves nothing
// listed; nothing this device did not delete is deleted at the account.
TEST_F(SyncPulledDeletionEnd, ADeletionLeftToALaterCycleOverARestartKeepsTheWorkOnce) {
    auto [owner, other] = projectOnBoth({{"a", "", "A"}, {"b", "", "B"}});
    addTask(other, QStringLiteral("mine"), kDeletedProject, {}, 3, QStringLiteral("Mine"));
    addItem(other, QStringLiteral("item"), QStringLiteral("a"));
    ASSERT_FALSE(run(other).failure);

    gone(QStringLiteral("project"), kDeletedProject, kDeletedProject);
    gone(QStringLiteral("task"), QStringLiteral("a"), kDeletedProject);
    gone(QStringLiteral("task"), QStringLiteral("b"), kDeletedProject);
    filler(SyncUsecases::kMaxPages);
    f.server.sync().setPageSize(1);
    const SyncOutcome cut = run(other);
    ASSERT_FALSE(cut.failure);
    ASSERT_TRUE(cut.pullCut);
    EXPECT_TRUE(kept.isEmpty()) << "nothing is kept while the pull is cut";
    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 1);

    // The program starts again: a new service on the same file.
    other.service.reset();
    other.remote.reset();
    other.api.reset();
    other.device.reset();
    auto again = f.device(QStringLiteral("other"), false, true);
    keepOn(again);
    ASSERT_FALSE(run(again).failure);
    ASSERT_FALSE(run(again).failure);

    EXPECT_EQ(again.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 0);
    EXPECT_EQ(again.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    ASSERT_EQ(kept.size(), 1) << "one archive for one deletion";
    EXPECT_EQ(kept.first().deletion.kind, QStringLiteral("project"));
    EXPECT_EQ(copies(), (QStringList{QStringLiteral("checklistItem/item"), QStringLiteral("task/mine")}));
    EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
    EXPECT_TRUE(again.device->held().isEmpty()) << heldText(again).toStdString();
    EXPECT_EQ(again.device->pending(), 0);
    EXPECT_TRUE(liveAtAccount(QStringLiteral("task"), QStringLiteral("mine"))) << "kept work is never deleted at the account";
    EXPECT_TRUE(liveAtAccount(QStringLiteral("checklistItem"), QStringLiteral("item")));
}

// A change of mine the account refused, on a subtask the account's deletion of its parent takes:
// the subtask goes as the account has it gone and nothing comes back at the account, and my
// refused version stays within reach (listed, or kept in the archive), never offered to send
// again onto a row that cannot stand. Whether the parent's deletion waits for the pull's end (its
// records over pages) or is written on its page, and whether the account's deletion is at my
// refused revision or past it.
struct RefusedCase {
    const char *name;
    bool overPages;
    bool editedFirst;
};

class SyncPulledDeletionOverARefusedChange : public SyncPulledDeletionEnd, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SyncPulledDeletionOverARefusedChange, KeepsMyRefusedVersionWithinReach) {
    const RefusedCase &p = GetParam();
    auto [owner, other] = projectOnBoth({{"parent", "", "Parent"}, {"s1", "parent", "Synced"}});
    addItem(other, QStringLiteral("item"), QStringLiteral("parent"));
    ASSERT_FALSE(run(other).failure);
    other.device->exec(QStringLiteral("UPDATE tasks SET title = 'Refused' WHERE id = 's1'"));
    f.server.sync().setForbidden([](const QJsonObject &r) { return r.value(QStringLiteral("clientId")) == QStringLiteral("s1"); });
    ASSERT_FALSE(run(other).failure);
    f.server.sync().setForbidden({});
    ASSERT_TRUE(listed(*other.device, QStringLiteral("task"), QStringLiteral("s1"), SyncHeldEntry::Status::Forbidden))
        << heldText(other).toStdString();

    if (p.editedFirst) {
        QJsonObject theirs = QJsonDocument::fromJson(owner.device->rows().value(QStringLiteral("task/s1"))).object();
        theirs.insert(QStringLiteral("title"), QStringLiteral("Theirs"));
        QJsonObject edit = test::wire(QStringLiteral("task"), QStringLiteral("s1"), theirs, kDeletedProject, nextRev(QStringLiteral("task"), QStringLiteral("s1")));
        edit.insert(QStringLiteral("updatedAt"), deletedAt);
        f.server.sync().inject(f.userId, edit);
    }
    gone(QStringLiteral("task"), QStringLiteral("parent"), kDeletedProject);
    gone(QStringLiteral("task"), QStringLiteral("s1"), kDeletedProject);
    filler(3);
    f.server.sync().setPageSize(p.overPages ? 1 : 500);
    ASSERT_FALSE(run(other).failure);
    ASSERT_FALSE(run(other).failure);

    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    EXPECT_EQ(copies().filter(QStringLiteral("checklistItem/")), QStringList{QStringLiteral("checklistItem/item")});
    EXPECT_TRUE(deletedAtAccount(QStringLiteral("task"), QStringLiteral("s1")));
    EXPECT_TRUE(deletedAtAccount(QStringLiteral("task"), QStringLiteral("parent")));
    EXPECT_EQ(other.device->pending(), 0);
    bool archived = false;
    for (const SyncKeptWork &w : std::as_const(kept))
        for (const SyncKeptCopy &copy : w.copies)
            archived = archived || copy.data.value(QStringLiteral("title")).toString() == QStringLiteral("Refused");
    const bool stillListed = other.device->text(QStringLiteral("SELECT record FROM sync_held WHERE kind = 'task' AND client_id = 's1' AND "
                                                               "direction = 'out'"))
                                 .contains(QStringLiteral("Refused"));
    EXPECT_TRUE(archived || stillListed) << "my refused version is gone; listed: " << heldText(other).toStdString();
    SyncHeldActions actions(other.device->database);
    for (const SyncHeldItem &i : await(actions.items()))
        EXPECT_FALSE(SyncHeldUsecases::actionsFor(i).contains(SyncHeldAction::Retry))
            << "offers to send again " << i.kind.toStdString() << "/" << i.clientId.toStdString() << ": "
            << SyncHeldUsecases::sentenceOf(i).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncPulledDeletionOverARefusedChange,
                         ::testing::Values(RefusedCase{"OverPages", true, false}, RefusedCase{"OverPagesAfterTheirEdit", true, true},
                                           RefusedCase{"OnOnePage", false, false}, RefusedCase{"OnOnePageAfterTheirEdit", false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// My unsent change of a task in a project the account deleted, whose deletion waits for the
// pull's end (the task's deletion on the project's page or the next): newer than the task's
// deletion, the change is kept in the project's archive; older, it is listed as replaced. Either
// way once, and the project goes.
struct ChangeCase {
    const char *name;
    bool mineNewer;
    int pageSize;
};

class SyncPulledDeletionOverMyChange : public SyncPulledDeletionEnd, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SyncPulledDeletionOverMyChange, KeepsOrListsItOnce) {
    const ChangeCase &p = GetParam();
    auto [owner, other] = projectOnBoth({{"t1", "", "Theirs"}});
    addTask(other, QStringLiteral("mine"), kDeletedProject, {}, 2, QStringLiteral("Mine"));
    ASSERT_FALSE(run(other).failure);
    // Refused while the deletions come: it stays pending here.
    other.device->exec(QStringLiteral("UPDATE tasks SET title = 'Changed here' WHERE id = 't1'"));
    f.server.sync().setRefusal([](const QJsonObject &r) { return r.value(QStringLiteral("clientId")) == QStringLiteral("t1") ? 409 : 0; });
    if (!p.mineNewer)
        for (int edits = 0; edits < 2; ++edits) {
            QJsonObject theirs = QJsonDocument::fromJson(owner.device->rows().value(QStringLiteral("task/t1"))).object();
            theirs.insert(QStringLiteral("title"), QStringLiteral("Theirs, again"));
            f.server.sync().inject(f.userId, test::wire(QStringLiteral("task"), QStringLiteral("t1"), theirs, kDeletedProject,
                                                        nextRev(QStringLiteral("task"), QStringLiteral("t1"))));
        }

    gone(QStringLiteral("project"), kDeletedProject, kDeletedProject);
    gone(QStringLiteral("task"), QStringLiteral("t1"), kDeletedProject);
    filler(3);
    f.server.sync().setPageSize(p.pageSize);
    run(other);
    f.server.sync().setRefusal({});

    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 0);
    ASSERT_EQ(kept.size(), 1);
    if (p.mineNewer) {
        EXPECT_EQ(copies(), (QStringList{QStringLiteral("task/mine"), QStringLiteral("task/t1")}));
        for (const SyncKeptCopy &copy : kept.first().copies)
            if (copy.clientId == QStringLiteral("t1"))
                EXPECT_EQ(copy.data.value(QStringLiteral("title")).toString(), QStringLiteral("Changed here"));
    } else {
        EXPECT_EQ(copies(), QStringList{QStringLiteral("task/mine")});
        EXPECT_TRUE(listed(*other.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Replaced))
            << heldText(other).toStdString();
        EXPECT_TRUE(other.device->text(QStringLiteral("SELECT record FROM sync_held WHERE client_id = 't1' AND direction = 'out'"))
                        .contains(QStringLiteral("Changed here")));
    }
    ASSERT_FALSE(run(other).failure);
    EXPECT_EQ(kept.size(), 1);
    for (const SyncHeldEntry &e : other.device->held())
        EXPECT_TRUE(!p.mineNewer && e.clientId == QStringLiteral("t1") && e.status == SyncHeldEntry::Status::Replaced)
            << "listed: " << heldText(other).toStdString();
    EXPECT_EQ(other.device->pending(), 0);
    EXPECT_TRUE(deletedAtAccount(QStringLiteral("task"), QStringLiteral("t1")));
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncPulledDeletionOverMyChange,
                         ::testing::Values(ChangeCase{"NewerOnTheProjectsPage", true, 2}, ChangeCase{"NewerOnTheNextPage", true, 1},
                                           ChangeCase{"OlderOnTheProjectsPage", false, 2}, ChangeCase{"OlderOnTheNextPage", false, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// Another device brings a task back at the account (its author applies it again) while this
// device's pull is under way: the task's deletion came on the pull's first page, its return on a
// later one. The account holds the task under its deleted project, so this device keeps it
// quietly; when the project comes back, so does the task.
TEST_F(SyncPulledDeletionEnd, ATaskBroughtBackDuringThePullComesBackWithItsProject) {
    auto [owner, other] = projectOnBoth({{"t1", "", "Theirs"}});
    addTask(other, QStringLiteral("mine"), kDeletedProject, {}, 2, QStringLiteral("Mine"));
    ASSERT_FALSE(run(other).failure);
    const QJsonObject t1 = QJsonDocument::fromJson(other.device->rows().value(QStringLiteral("task/t1"))).object();
    ASSERT_FALSE(t1.isEmpty());

    gone(QStringLiteral("project"), kDeletedProject, kDeletedProject);
    gone(QStringLiteral("task"), QStringLiteral("t1"), kDeletedProject);
    filler(3);
    f.server.sync().setPageSize(2);
    bool broughtBack = false;
    const SyncOutcome pulled = await(other.service->sync([&](const SyncProgress &) {
        if (broughtBack)
            return;
        broughtBack = true;
        QJsonObject back = test::wire(QStringLiteral("task"), QStringLiteral("t1"), t1, kDeletedProject,
                                      nextRev(QStringLiteral("task"), QStringLiteral("t1")));
        back.insert(QStringLiteral("updatedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        f.server.sync().inject(f.userId, back);
    }));
    ASSERT_FALSE(pulled.failure);
    ASSERT_TRUE(broughtBack);
    ASSERT_TRUE(liveAtAccount(QStringLiteral("task"), QStringLiteral("t1")));
    ASSERT_FALSE(run(other).failure);
    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 0);

    // The project comes back at the account, as its author applies it again.
    QJsonObject project = test::projectRecordData(kDeletedProject, QStringLiteral("WEB"), QStringLiteral("Website"));
    QJsonObject projectBack = test::wire(QStringLiteral("project"), kDeletedProject, project, kDeletedProject,
                                             nextRev(QStringLiteral("project"), kDeletedProject));
    projectBack.insert(QStringLiteral("updatedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    f.server.sync().inject(f.userId, projectBack);
    ASSERT_FALSE(run(other).failure);
    ASSERT_FALSE(run(other).failure);

    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 1);
    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = 't1'")), 1)
        << "the task the account holds in the project is not here; registry: "
        << other.device->text(QStringLiteral("SELECT rev || ' ' || COALESCE(deleted_at, '-') FROM sync_registry WHERE client_id = 't1'"))
               .toStdString();
    EXPECT_TRUE(other.device->held().isEmpty()) << heldText(other).toStdString();
}


// The pull fails on the page after one whose deletion waits for the pull's end, and the program
// starts again: the cursor never moved past that deletion, so the next cycle writes it.
TEST_F(SyncPulledDeletionEnd, APullThatFailsBeforeItsEndLeavesTheCursorBeforeWhatWaited) {
    auto [owner, other] = projectOnBoth({{"t", "", "Theirs"}});
    addTask(other, QStringLiteral("mine"), kDeletedProject, {}, 2, QStringLiteral("Mine"));
    ASSERT_FALSE(run(other).failure);

    gone(QStringLiteral("project"), kDeletedProject, kDeletedProject);
    gone(QStringLiteral("task"), QStringLiteral("t"), kDeletedProject);
    filler(4);
    f.server.sync().setPageSize(2);
    int pages = 0;
    // The failure reaches the caller as a failed outcome or as the client's exception.
    bool failed = false;
    try {
        failed = await(other.service->sync([&](const SyncProgress &) {
                     if (++pages == 1)
                         f.server.sync().answerNextPull("not a page");
                 })).failure.has_value();
    } catch (const std::exception &) {
        failed = true;
    }
    ASSERT_TRUE(failed) << "the second page failed";
    ASSERT_EQ(pages, 1);
    EXPECT_TRUE(kept.isEmpty());

    other.service.reset();
    other.remote.reset();
    other.api.reset();
    other.device.reset();
    auto again = f.device(QStringLiteral("other"), false, true);
    keepOn(again);
    ASSERT_FALSE(run(again).failure);

    EXPECT_EQ(again.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 0);
    EXPECT_EQ(again.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    EXPECT_EQ(copies(), QStringList{QStringLiteral("task/mine")});
    EXPECT_TRUE(again.device->held().isEmpty()) << heldText(again).toStdString();
    EXPECT_EQ(again.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE deleted_at IS NULL")), 0);
}

// The user edits a task of the deleted project while its archive is being written (between the
// pull's end asking the keeper and the deletion being written): the edit is kept, not settled
// away with the project's delete.
TEST_F(SyncPulledDeletionEnd, AnEditMadeWhileTheArchiveIsAskedForIsKept) {
    auto owner = f.device(QStringLiteral("owner"), true, true);
    auto other = f.device(QStringLiteral("other"), true, true);
    owner.device->addProject(kDeletedProject, QStringLiteral("WEB"), QStringLiteral("Website"));
    addTask(owner, QStringLiteral("b"), kDeletedProject, {}, 1, QStringLiteral("Theirs"));
    ASSERT_FALSE(run(owner).failure);
    ASSERT_FALSE(run(other).failure);
    addTask(other, QStringLiteral("mine"), kDeletedProject, {}, 2, QStringLiteral("Mine"));
    ASSERT_FALSE(run(other).failure);
    bool edited = false;
    const auto keep = [&](SyncKeptWork work) -> QCoro::Task<std::optional<QString>> {
        if (!edited) {
            edited = true;
            other.device->exec(QStringLiteral("UPDATE tasks SET title = 'Edited meanwhile' WHERE id = 'b'"));
        }
        if (!work.isEmpty())
            kept.append(std::move(work));
        co_return std::nullopt;
    };
    other.service->setProjectDeletionKeeper(keep);
    other.service->setRecordDeletionKeeper(keep);

    gone(QStringLiteral("project"), kDeletedProject, kDeletedProject);
    gone(QStringLiteral("task"), QStringLiteral("b"), kDeletedProject);
    filler(3);
    f.server.sync().setPageSize(1);
    ASSERT_FALSE(run(other).failure);
    ASSERT_TRUE(edited);

    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 0);
    bool keptEdit = false;
    for (const SyncKeptWork &w : std::as_const(kept))
        for (const SyncKeptCopy &copy : w.copies)
            keptEdit = keptEdit || (copy.clientId == QStringLiteral("b") &&
                                    copy.data.value(QStringLiteral("title")).toString() == QStringLiteral("Edited meanwhile"));
    EXPECT_TRUE(keptEdit) << copies().join(u',').toStdString();
    EXPECT_TRUE(other.device->held().isEmpty()) << heldText(other).toStdString();
    EXPECT_EQ(other.device->pending(), 0);
}


// A project's deletion on the last page a cut pull takes, its tasks' deletions on the pages after:
// it waits for a pull that reaches the account's end like one on an earlier page, so the archive
// holds only this device's work, not the tasks the account deleted with the project.
TEST_F(SyncPulledDeletionEnd, ADeletionOnTheLastPageOfACutPullWaitsForTheRest) {
    auto [owner, other] = projectOnBoth({{"a", "", "A"}, {"b", "", "B"}});
    addTask(other, QStringLiteral("mine"), kDeletedProject, {}, 3, QStringLiteral("Mine"));
    ASSERT_FALSE(run(other).failure);

    filler(SyncUsecases::kMaxPages - 1);
    gone(QStringLiteral("project"), kDeletedProject, kDeletedProject);
    gone(QStringLiteral("task"), QStringLiteral("a"), kDeletedProject);
    gone(QStringLiteral("task"), QStringLiteral("b"), kDeletedProject);
    f.server.sync().setPageSize(1);
    const SyncOutcome cut = run(other);
    ASSERT_FALSE(cut.failure);
    ASSERT_TRUE(cut.pullCut);
    ASSERT_FALSE(run(other).failure);

    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 0);
    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    EXPECT_EQ(kept.size(), 1);
    EXPECT_EQ(copies(), QStringList{QStringLiteral("task/mine")}) << "the archive holds tasks the account deleted";
    EXPECT_TRUE(other.device->held().isEmpty()) << heldText(other).toStdString();
    EXPECT_EQ(other.device->pending(), 0);
}


// A task's deletion on the last page a cut pull takes, its subtasks' deletions on the pages after:
// the subtasks the account deleted are not moved up here, and nothing the account deleted comes
// back there.
TEST_F(SyncPulledDeletionEnd, ATaskDeletionOnTheLastPageOfACutPullBringsNothingBack) {
    auto [owner, other] = projectOnBoth({{"parent", "", "Parent"}, {"s1", "parent", "Sub 1"}, {"s2", "parent", "Sub 2"}});

    filler(SyncUsecases::kMaxPages - 1);
    gone(QStringLiteral("task"), QStringLiteral("parent"), kDeletedProject);
    gone(QStringLiteral("task"), QStringLiteral("s1"), kDeletedProject);
    gone(QStringLiteral("task"), QStringLiteral("s2"), kDeletedProject);
    f.server.sync().setPageSize(1);
    const SyncOutcome cut = run(other);
    ASSERT_FALSE(cut.failure);
    ASSERT_TRUE(cut.pullCut);
    ASSERT_FALSE(run(other).failure);
    ASSERT_FALSE(run(other).failure);

    for (const QString &id : {QStringLiteral("parent"), QStringLiteral("s1"), QStringLiteral("s2")})
        EXPECT_TRUE(deletedAtAccount(QStringLiteral("task"), id)) << id.toStdString() << " came back at the account";
    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_EQ(other.device->pending(), 0);
}

// A project's deletion on the last page of a cut pull, and the next pull cut again (the account
// took more than a pull's pages meanwhile), with or without the program starting again between:
// it waits through the second cut, and the pull that reaches the end writes it, archiving only
// this device's work, once.
struct CutAgainCase {
    const char *name;
    bool restart;
    // My task stands under one of the project's tasks the account deleted, not at its top.
    bool underTheirs;
};

class SyncPulledDeletionCutAgain : public SyncPulledDeletionEnd, public ::testing::WithParamInterface<CutAgainCase> {};

TEST_P(SyncPulledDeletionCutAgain, WaitsThroughEveryCutAndIsWrittenAtTheEnd) {
    const bool restart = GetParam().restart;
    auto [owner, other] = projectOnBoth({{"a", "", "A"}, {"b", "", "B"}});
    addTask(other, QStringLiteral("mine"), kDeletedProject, GetParam().underTheirs ? QStringLiteral("a") : QString(), 3,
            QStringLiteral("Mine"));
    ASSERT_FALSE(run(other).failure);

    filler(SyncUsecases::kMaxPages - 1);
    gone(QStringLiteral("project"), kDeletedProject, kDeletedProject);
    gone(QStringLiteral("task"), QStringLiteral("a"), kDeletedProject);
    gone(QStringLiteral("task"), QStringLiteral("b"), kDeletedProject);
    f.server.sync().setPageSize(1);
    const SyncOutcome first = run(other);
    ASSERT_FALSE(first.failure);
    ASSERT_TRUE(first.pullCut);
    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 1) << "written before the rest came";
    // More than a pull's pages reach the account before the next cycle.
    for (int i = 0; i < SyncUsecases::kMaxPages + 3; ++i)
        gone(QStringLiteral("task"), QStringLiteral("later-%1").arg(i), QStringLiteral("p9"));
    SyncAccountFixture::Client again;
    SyncAccountFixture::Client *device = &other;
    if (restart) {
        other.service.reset();
        other.remote.reset();
        other.api.reset();
        other.device.reset();
        again = f.device(QStringLiteral("other"), false, true);
        keepOn(again);
        device = &again;
    }
    const SyncOutcome second = run(*device);
    ASSERT_FALSE(second.failure);
    ASSERT_TRUE(second.pullCut);
    EXPECT_TRUE(kept.isEmpty()) << "archived while the pull was still cut: " << copies().join(u',').toStdString();
    const SyncOutcome last = run(*device);
    ASSERT_FALSE(last.failure);
    EXPECT_FALSE(last.pullCut);

    EXPECT_EQ(device->device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 0);
    EXPECT_EQ(device->device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    EXPECT_EQ(kept.size(), 1);
    EXPECT_EQ(copies(), QStringList{QStringLiteral("task/mine")});
    EXPECT_TRUE(told.isEmpty()) << "moved up before the project went: " << told.join(u'\n').toStdString();
    EXPECT_TRUE(device->device->held().isEmpty()) << heldText(*device).toStdString();
    EXPECT_EQ(device->device->pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncPulledDeletionCutAgain,
                         ::testing::Values(CutAgainCase{"AtTheTop", false, false}, CutAgainCase{"AtTheTopStartingAgain", true, false},
                                           CutAgainCase{"UnderTheirs", false, true},
                                           CutAgainCase{"UnderTheirsStartingAgain", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace tovrin

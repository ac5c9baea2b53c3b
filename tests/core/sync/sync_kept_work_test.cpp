// One device deletes a record while the other holds work under it that the deleting device never
// saw: when the deletion reaches the other device, that work is kept and the user told, never
// taken with it; what the deleting device had under it goes with the deletion as before.
#include "sync_stand_in_fixture.h"

namespace tovrin {
namespace {

using test::await;
using test::SyncAccountFixture;
using test::SyncDevice;

const QString kKeptProjectId = QStringLiteral("p1");

// A record under a deleted one. `kind` is empty for an attached file, which never syncs.
struct Child {
    QString kind;
    QString clientId;
    QString table;
    QString id;
};

// A deleted record, a child the account has ("synced") and one only the other device has
// ("mine"). `shared` runs on the owner's device before both sync; `mine` on the other device.
struct ReachCase {
    const char *name;
    QStringList shared;
    QString deletion;
    QString mine;
    Child synced;
    Child own;
    // A subtask moves up; every other kind is copied to be kept and goes.
    bool moves = false;
};

QString taskRow(const QString &id, const QString &parent, int number, const QString &title) {
    const QString path = parent.isEmpty() ? QStringLiteral("/") : QStringLiteral("/") + parent + u'/';
    return QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, depth, "
                          "created_at, updated_at) VALUES ('%1', 'p1', %2, 'abc', '%3', 'todo', 'medium', %4, '%5', %6, 1700000000, "
                          "1700000000)")
        .arg(id)
        .arg(number)
        .arg(title, parent.isEmpty() ? QStringLiteral("NULL") : u'\'' + parent + u'\'', path)
        .arg(parent.isEmpty() ? 0 : 1);
}

QString checklistRow(const QString &id, const QString &task) {
    return QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('%1', '%2', 'Item %1', 1700000000)")
        .arg(id, task);
}

QString labelRow(const QString &id) {
    return QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, created_at) VALUES ('%1', 'p1', 'Tag %1', 1, 1700000000)")
        .arg(id);
}

QString linkRow(const QString &task, const QString &label) {
    return QStringLiteral("INSERT INTO task_labels (task_id, label_id) VALUES ('%1', '%2')").arg(task, label);
}

QString commitRow(const QString &id, const QString &task) {
    return QStringLiteral("INSERT INTO commit_links (id, repo_connection_id, task_id, sha, task_key, action, source, message, "
                          "authored_at, created_at) VALUES ('%1', 'r1', '%2', '%1sha', 'WEB-1-abc', 'mentions', 'commit', 'Fix', "
                          "1700000000, 1700000000)")
        .arg(id, task);
}

QString scopeRow(const QString &id) {
    return QStringLiteral("INSERT INTO project_scopes (id, project_id, name, created_at, updated_at) VALUES ('%1', 'p1', 'Scope %1', "
                          "1700000000, 1700000000)")
        .arg(id);
}

QString phaseRow(const QString &id, const QString &scope) {
    return QStringLiteral("INSERT INTO scope_phases (id, scope_id, name, created_at, updated_at) VALUES ('%1', '%2', 'Phase %1', "
                          "1700000000, 1700000000)")
        .arg(id, scope);
}

QString versionRow(const QString &id) {
    return QStringLiteral("INSERT INTO versions (id, project_id, name, created_at, updated_at) VALUES ('%1', 'p1', 'Version %1', "
                          "1700000000, 1700000000)")
        .arg(id);
}

QString noteRow(const QString &id, const QString &version) {
    return QStringLiteral("INSERT INTO release_notes (id, version_id, summary, created_at, updated_at) VALUES ('%1', '%2', "
                          "'Note %1', 1700000000, 1700000000)")
        .arg(id, version);
}

QString attachmentRow(const QString &id, const QString &task) {
    return QStringLiteral("INSERT INTO task_attachments (id, task_id, file_name, relative_path, size_bytes, created_at) "
                          "VALUES ('%1', '%2', 'plan.pdf', 'attachments/%2/%1-plan.pdf', 10, 1700000000)")
        .arg(id, task);
}

Child row(const QString &kind, const QString &table, const QString &id, const QString &clientId = {}) {
    return Child{kind, clientId.isEmpty() ? id : clientId, table, id};
}

const QString kDeleteTask = QStringLiteral("DELETE FROM tasks WHERE id = 'parent'");

const ReachCase kCases[] = {
    {"SubtaskOfADeletedTask",
     {taskRow(QStringLiteral("parent"), {}, 1, QStringLiteral("Parent task")),
      taskRow(QStringLiteral("synced"), QStringLiteral("parent"), 2, QStringLiteral("Synced subtask"))},
     kDeleteTask,
     taskRow(QStringLiteral("mine"), QStringLiteral("parent"), 3, QStringLiteral("Mine")),
     row(QStringLiteral("task"), QStringLiteral("tasks"), QStringLiteral("synced")),
     row(QStringLiteral("task"), QStringLiteral("tasks"), QStringLiteral("mine")),
     true},
    {"ChecklistItemOfADeletedTask",
     {taskRow(QStringLiteral("parent"), {}, 1, QStringLiteral("Parent task")), checklistRow(QStringLiteral("synced"), QStringLiteral("parent"))},
     kDeleteTask,
     checklistRow(QStringLiteral("mine"), QStringLiteral("parent")),
     row(QStringLiteral("checklistItem"), QStringLiteral("checklist_items"), QStringLiteral("synced")),
     row(QStringLiteral("checklistItem"), QStringLiteral("checklist_items"), QStringLiteral("mine"))},
    {"AttachedFileOfADeletedTask",
     {taskRow(QStringLiteral("parent"), {}, 1, QStringLiteral("Parent task")), checklistRow(QStringLiteral("synced"), QStringLiteral("parent"))},
     kDeleteTask,
     attachmentRow(QStringLiteral("mine"), QStringLiteral("parent")),
     row(QStringLiteral("checklistItem"), QStringLiteral("checklist_items"), QStringLiteral("synced")),
     row(QString(), QStringLiteral("task_attachments"), QStringLiteral("mine"))},
    {"TagOnADeletedTask",
     {taskRow(QStringLiteral("parent"), {}, 1, QStringLiteral("Parent task")), labelRow(QStringLiteral("l1")), labelRow(QStringLiteral("l2")),
      linkRow(QStringLiteral("parent"), QStringLiteral("l1"))},
     kDeleteTask,
     linkRow(QStringLiteral("parent"), QStringLiteral("l2")),
     row(QStringLiteral("taskLabel"), QStringLiteral("task_labels"), QStringLiteral("parent"), QStringLiteral("parent/l1")),
     row(QStringLiteral("taskLabel"), QStringLiteral("task_labels"), QStringLiteral("parent"), QStringLiteral("parent/l2"))},
    {"CommitLinkOfADeletedTask",
     {taskRow(QStringLiteral("parent"), {}, 1, QStringLiteral("Parent task")), commitRow(QStringLiteral("synced"), QStringLiteral("parent"))},
     kDeleteTask,
     commitRow(QStringLiteral("mine"), QStringLiteral("parent")),
     row(QStringLiteral("commitLink"), QStringLiteral("commit_links"), QStringLiteral("synced")),
     row(QStringLiteral("commitLink"), QStringLiteral("commit_links"), QStringLiteral("mine"))},
    {"TagLinkOfADeletedTag",
     {labelRow(QStringLiteral("parent")), taskRow(QStringLiteral("ta"), {}, 1, QStringLiteral("A")),
      taskRow(QStringLiteral("tb"), {}, 2, QStringLiteral("B")), linkRow(QStringLiteral("ta"), QStringLiteral("parent"))},
     QStringLiteral("DELETE FROM labels WHERE id = 'parent'"),
     linkRow(QStringLiteral("tb"), QStringLiteral("parent")),
     row(QStringLiteral("taskLabel"), QStringLiteral("task_labels"), QStringLiteral("ta"), QStringLiteral("ta/parent")),
     row(QStringLiteral("taskLabel"), QStringLiteral("task_labels"), QStringLiteral("tb"), QStringLiteral("tb/parent"))},
    {"PhaseOfADeletedScope",
     {scopeRow(QStringLiteral("parent")), phaseRow(QStringLiteral("synced"), QStringLiteral("parent"))},
     QStringLiteral("DELETE FROM project_scopes WHERE id = 'parent'"),
     phaseRow(QStringLiteral("mine"), QStringLiteral("parent")),
     row(QStringLiteral("scopePhase"), QStringLiteral("scope_phases"), QStringLiteral("synced")),
     row(QStringLiteral("scopePhase"), QStringLiteral("scope_phases"), QStringLiteral("mine"))},
    {"ReleaseNoteOfADeletedVersion",
     {versionRow(QStringLiteral("parent")), noteRow(QStringLiteral("synced"), QStringLiteral("parent"))},
     QStringLiteral("DELETE FROM versions WHERE id = 'parent'"),
     noteRow(QStringLiteral("mine"), QStringLiteral("parent")),
     row(QStringLiteral("releaseNote"), QStringLiteral("release_notes"), QStringLiteral("synced")),
     row(QStringLiteral("releaseNote"), QStringLiteral("release_notes"), QStringLiteral("mine"))},
};

// Whether the other device's push of its own work goes through before the deletion arrives (the
// account then has it, filed under a parent it deleted) or is refused (it stays pending).
enum class Push { Refused, TakenFirst };

struct KeptWorkParam {
    ReachCase reach;
    Push push;
};

void PrintTo(const KeptWorkParam &p, std::ostream *os) {
    *os << p.reach.name << (p.push == Push::Refused ? " (push refused)" : " (push taken first)");
}

class SyncKeptWorkTest : public test::SyncTwoDeviceTest, public ::testing::WithParamInterface<KeptWorkParam> {
public:
    bool exists(SyncDevice &d, const Child &c) {
        const QString key = c.table == QStringLiteral("task_labels") ? QStringLiteral("task_id || '/' || label_id") : QStringLiteral("id");
        return d.count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(c.table, key), {c.clientId}) == 1;
    }
    qint64 registry(SyncDevice &d, const Child &c, const QString &what) {
        return d.count(QStringLiteral("SELECT %1 FROM sync_registry WHERE kind = ? AND client_id = ?").arg(what), {c.kind, c.clientId});
    }
};

TEST_P(SyncKeptWorkTest, UnsyncedWorkUnderAPulledDeletionIsKeptAndToldAndWhatTheAccountHadGoes) {
    const ReachCase &c = GetParam().reach;
    auto owner = f.device(QStringLiteral("owner"), true, true);
    auto other = f.device(QStringLiteral("other"), true, true);
    QList<SyncKeptWork> kept;
    QStringList told;
    other.service->setRecordDeletionKeeper([&kept](SyncKeptWork work) -> QCoro::Task<std::optional<QString>> {
        kept.append(std::move(work));
        co_return std::nullopt;
    });
    other.service->setKeptNotice([&told](const QString &sentence) { told << sentence; });

    owner.device->addProject(kKeptProjectId, QStringLiteral("WEB"), QStringLiteral("Website"));
    for (const QString &sql : c.shared)
        owner.device->exec(sql);
    ASSERT_FALSE(run(owner).failure);
    ASSERT_FALSE(run(other).failure);
    ASSERT_TRUE(exists(*other.device, c.synced));

    other.device->exec(c.mine);
    owner.device->exec(c.deletion);
    ASSERT_FALSE(run(owner).failure);

    if (GetParam().push == Push::Refused)
        f.server.sync().setRefusal([](const QJsonObject &r) { return r.contains(QStringLiteral("deletedAt")) ? 0 : 409; });
    ASSERT_FALSE(run(other).failure);
    f.server.sync().setRefusal({});

    // The deletion and what the account had under it went, as before: no deletion of this device's.
    EXPECT_FALSE(exists(*other.device, c.synced));
    EXPECT_EQ(registry(*other.device, c.synced, QStringLiteral("synced_rev >= rev AND deleted_at IS NOT NULL")), 1);

    if (c.moves) {
        ASSERT_TRUE(exists(*other.device, c.own)) << "the subtask stays";
        EXPECT_EQ(other.device->text(QStringLiteral("SELECT COALESCE(parent_id, '') || '|' || path || '|' || depth FROM tasks WHERE id = ?"),
                                     {c.own.id}),
                  QStringLiteral("|/|0"));
        EXPECT_TRUE(kept.isEmpty());
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first(), QStringLiteral("\u201CParent task\u201D was deleted from the account; its subtask \u201CMine\u201D "
                                               "was kept and moved to the top of \u201CWebsite\u201D."));
    } else {
        EXPECT_FALSE(exists(*other.device, c.own)) << "kept elsewhere, it goes with the deletion";
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept.first().deletion.clientId, QStringLiteral("parent"));
        QStringList copies;
        for (const SyncKeptCopy &copy : kept.first().copies)
            copies << copy.kind + u'/' + copy.clientId;
        QStringList files;
        for (const SyncKeptFile &file : kept.first().files)
            files << file.id + u'|' + file.relativePath;
        if (c.own.kind.isEmpty()) {
            EXPECT_TRUE(copies.isEmpty()) << copies.join(u',').toStdString();
            EXPECT_EQ(files, QStringList{QStringLiteral("mine|attachments/parent/mine-plan.pdf")});
        } else {
            EXPECT_EQ(copies, QStringList{c.own.kind + u'/' + c.own.clientId});
            EXPECT_TRUE(files.isEmpty());
            // Whether or not the account has it, keeping is no deletion: nothing of it to push.
            EXPECT_EQ(registry(*other.device, c.own, QStringLiteral("COUNT(*)")), 0);
        }
    }

    // Pushes go through again: a subtask that moved up reaches the account as a live record at
    // its new place; a kept copy is never deleted at the account by this device. The account may
    // hold it under the parent it deleted: the deleting device settles it without listing it.
    ASSERT_FALSE(run(other).failure);
    EXPECT_EQ(other.device->pending(), 0);
    ASSERT_FALSE(run(owner).failure);
    if (!c.own.kind.isEmpty()) {
        const std::optional<QJsonObject> atAccount = f.server.sync().record(f.userId, c.own.kind, c.own.clientId);
        EXPECT_EQ(atAccount.has_value(), c.moves || GetParam().push == Push::TakenFirst);
        if (atAccount)
            EXPECT_FALSE(atAccount->contains(QStringLiteral("deletedAt"))) << "deleted by a device whose user did not delete it";
        if (c.moves) {
            ASSERT_TRUE(atAccount);
            EXPECT_TRUE(atAccount->value(QStringLiteral("data")).toObject().value(QStringLiteral("parent_id")).isNull());
            EXPECT_TRUE(exists(*owner.device, c.own)) << "the owner's device has the kept subtask";
        } else {
            EXPECT_FALSE(exists(*owner.device, c.own));
        }
    }
    EXPECT_EQ(owner.device->pending(), 0);
    QStringList listedOnOwner;
    for (const SyncHeldEntry &e : owner.device->held())
        listedOnOwner << e.kind + u'/' + e.clientId;
    EXPECT_TRUE(listedOnOwner.isEmpty()) << listedOnOwner.join(u',').toStdString();
}

std::vector<KeptWorkParam> allCases() {
    std::vector<KeptWorkParam> out;
    for (const ReachCase &c : kCases)
        for (const Push push : {Push::Refused, Push::TakenFirst})
            out.push_back({c, push});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Kinds, SyncKeptWorkTest, ::testing::ValuesIn(allCases()), [](const auto &info) {
    return std::string(info.param.reach.name) + (info.param.push == Push::Refused ? "_PushRefused" : "_PushTakenFirst");
});


// How a row of the other device stopped being a pending change before the deleting device's
// deletion of its parent reached it.
enum class Way { AcceptedAndPulled, AcceptedThenRestart, Refused, SetAside, PushedInTheDeletionsCycle, WaitedThenLetGo };
enum class Parent { Task, Project };

struct StoppedParam {
    Way way;
    Parent parent;
    const char *name;
};

void PrintTo(const StoppedParam &p, std::ostream *os) { *os << p.name; }

// The deleting device never saw what the other device put under the parent. Whatever that
// work's state at the account, the deletion takes only what it names: under a task, the subtask
// moves up and the checklist item is kept whole in an archive; under a project, the task and its
// item are kept whole with it. No deletion of them is pushed: the account may go on holding them
// under the deleted parent, and the deleting device settles them with nothing listed.
class SyncKeepingTwoDevices : public test::SyncTwoDeviceTest {
public:
    // Keepers of the other device: they refuse while `blocked`, else take the work.
    void keepOn(SyncAccountFixture::Client &c) {
        const auto keep = [this](SyncKeptWork work) -> QCoro::Task<std::optional<QString>> {
            if (blocked)
                co_return QStringLiteral("The folder cannot be written.");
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
                out << copy.kind + u'/' + copy.clientId + u'|' + copy.data.value(QStringLiteral("title")).toString();
        out.sort();
        return out;
    }

    bool blocked = false;
    QList<SyncKeptWork> kept;
    QStringList told;
};

class SyncStoppedPendingTest : public SyncKeepingTwoDevices, public ::testing::WithParamInterface<StoppedParam> {};

TEST_P(SyncStoppedPendingTest, APulledDeletionKeepsWhatTheAccountDidNotDelete) {
    const StoppedParam &p = GetParam();
    const bool underTask = p.parent == Parent::Task;
    auto owner = f.device(QStringLiteral("owner"), true, true);
    auto other = f.device(QStringLiteral("other"), true, true);
    keepOn(other);
    owner.device->addProject(kKeptProjectId, QStringLiteral("WEB"), QStringLiteral("Website"));
    owner.device->exec(taskRow(QStringLiteral("parent"), {}, 1, QStringLiteral("Parent task")));
    ASSERT_FALSE(run(owner).failure);
    ASSERT_FALSE(run(other).failure);

    // The other device's work, and one change of another project that the account takes.
    if (underTask) {
        other.device->exec(taskRow(QStringLiteral("sub"), QStringLiteral("parent"), 2, QStringLiteral("Mine")));
        other.device->exec(checklistRow(QStringLiteral("item"), QStringLiteral("parent")));
    } else {
        other.device->exec(taskRow(QStringLiteral("top"), {}, 2, QStringLiteral("Mine")));
        other.device->exec(checklistRow(QStringLiteral("item"), QStringLiteral("top")));
    }
    other.device->addProject(QStringLiteral("p2"), QStringLiteral("OTH"), QStringLiteral("Other"));
    const auto isMine = [](const QJsonObject &r) {
        const QString id = r.value(QStringLiteral("clientId")).toString();
        return id == QStringLiteral("sub") || id == QStringLiteral("item") || id == QStringLiteral("top");
    };
    switch (p.way) {
    case Way::AcceptedAndPulled:
        ASSERT_FALSE(run(other).failure);
        ASSERT_FALSE(run(other).failure);
        break;
    case Way::AcceptedThenRestart:
        ASSERT_FALSE(run(other).failure);
        other.service = std::make_shared<SyncService>(other.device->local, other.remote);
        keepOn(other);
        break;
    case Way::Refused:
        f.server.sync().setForbidden(isMine);
        ASSERT_FALSE(run(other).failure);
        f.server.sync().setForbidden({});
        ASSERT_TRUE(listed(*other.device, QStringLiteral("checklistItem"), QStringLiteral("item"), SyncHeldEntry::Status::Forbidden));
        break;
    case Way::SetAside:
        f.server.sync().setRefusal([isMine](const QJsonObject &r) { return isMine(r) ? 422 : 0; });
        ASSERT_FALSE(run(other).failure);
        f.server.sync().setRefusal({});
        // Under a task set aside with it, the item is never sent: it is listed with its task.
        ASSERT_TRUE(listed(*other.device, QStringLiteral("checklistItem"), QStringLiteral("item"),
                           underTask ? SyncHeldEntry::Status::Quarantined : SyncHeldEntry::Status::Forbidden));
        break;
    case Way::PushedInTheDeletionsCycle:
        break;
    case Way::WaitedThenLetGo:
        blocked = true;
        break;
    }
    if (p.way != Way::PushedInTheDeletionsCycle && p.way != Way::WaitedThenLetGo) {
        ASSERT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE client_id IN ('sub', 'item', 'top') AND "
                                                     "synced_rev < rev")),
                  0)
            << "no longer pending";
    }

    owner.device->exec(underTask ? QStringLiteral("DELETE FROM tasks WHERE id = 'parent'")
                                 : QStringLiteral("DELETE FROM projects WHERE id = 'p1'"));
    ASSERT_FALSE(run(owner).failure);
    ASSERT_FALSE(run(other).failure);
    if (p.way == Way::WaitedThenLetGo) {
        EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM checklist_items WHERE id = 'item'")), 1) << "the deletion waits";
        // Tried again by every cycle, a new run of the program too, without being asked.
        ASSERT_FALSE(run(other).failure);
        EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM checklist_items WHERE id = 'item'")), 1);
        blocked = false;
        other.service = std::make_shared<SyncService>(other.device->local, other.remote);
        keepOn(other);
        ASSERT_FALSE(run(other).failure);
    }

    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM checklist_items WHERE id = 'item'")), 0);
    if (underTask) {
        EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = 'parent'")), 0);
        EXPECT_EQ(other.device->text(QStringLiteral("SELECT COALESCE(parent_id, '') || '|' || path FROM tasks WHERE id = 'sub'")),
                  QStringLiteral("|/"))
            << "the subtask moved up";
        EXPECT_EQ(told, QStringList{QStringLiteral("\u201CParent task\u201D was deleted from the account; its subtask \u201CMine\u201D "
                                                   "was kept and moved to the top of \u201CWebsite\u201D.")});
        EXPECT_EQ(copies(), QStringList{QStringLiteral("checklistItem/item|Item item")});
    } else {
        EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 0);
        EXPECT_EQ(copies(), (QStringList{QStringLiteral("checklistItem/item|Item item"), QStringLiteral("task/top|Mine")}));
    }
    ASSERT_EQ(kept.size(), 1);
    for (const SyncKeptCopy &copy : kept.first().copies)
        EXPECT_TRUE(copy.data.contains(QStringLiteral("created_at"))) << "kept whole: " << copy.clientId.toStdString();

    // Keeping deletes nothing at the account: what the account has of the kept rows stays there,
    // under the parent it deleted, and the deleting device settles it without listing it.
    ASSERT_FALSE(run(other).failure);
    EXPECT_EQ(other.device->pending(), 0);
    ASSERT_FALSE(run(owner).failure);
    for (const auto &[label, pushed] : f.server.sync().appliedPushes())
        if (label == QStringLiteral("checklistItem/item") || label == QStringLiteral("task/top"))
            EXPECT_FALSE(pushed.contains(QStringLiteral("deletedAt"))) << label.toStdString() << ": a deletion its user did not make";
    QStringList listedOnOwner;
    for (const SyncHeldEntry &e : owner.device->held())
        listedOnOwner << e.kind + u'/' + e.clientId;
    EXPECT_TRUE(listedOnOwner.isEmpty()) << listedOnOwner.join(u',').toStdString();
    EXPECT_EQ(owner.device->pending(), 0);
    if (underTask) {
        EXPECT_EQ(owner.device->text(QStringLiteral("SELECT COALESCE(parent_id, '') FROM tasks WHERE id = 'sub'")), QString())
            << "the kept subtask reached the deleting device at its new place";
    }
}

std::vector<StoppedParam> stoppedCases() {
    static const std::pair<Way, const char *> ways[] = {
        {Way::AcceptedAndPulled, "AcceptedAndPulled"}, {Way::AcceptedThenRestart, "AcceptedThenRestart"},
        {Way::Refused, "Refused"},                     {Way::SetAside, "SetAside"},
        {Way::PushedInTheDeletionsCycle, "PushedInTheDeletionsCycle"}, {Way::WaitedThenLetGo, "WaitedThenLetGo"},
    };
    static std::vector<std::string> names;
    std::vector<StoppedParam> out;
    names.reserve(std::size(ways) * 2);
    for (const auto &[way, name] : ways)
        for (const Parent parent : {Parent::Task, Parent::Project}) {
            names.push_back(std::string(name) + (parent == Parent::Task ? "_UnderATask" : "_InAProject"));
            out.push_back({way, parent, names.back().c_str()});
        }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Ways, SyncStoppedPendingTest, ::testing::ValuesIn(stoppedCases()),
                         [](const auto &info) { return std::string(info.param.name); });


// The account deleted a project, and with it a task and a tag; under the task this device added
// a subtask, its checklist item and its tag while away. The project's deletion keeps that work once, whole and where it
// stood: the task's deletion neither moves the subtask up in a project that is going nor keeps
// it a second time.
class SyncProjectDeletedWithItsTask : public SyncKeepingTwoDevices {};

TEST_F(SyncProjectDeletedWithItsTask, KeepsTheWorkUnderTheTaskOnceWithTheProject) {
    auto owner = f.device(QStringLiteral("owner"), true, true);
    auto other = f.device(QStringLiteral("other"), true, true);
    keepOn(other);
    owner.device->addProject(kKeptProjectId, QStringLiteral("WEB"), QStringLiteral("Website"));
    owner.device->exec(taskRow(QStringLiteral("parent"), {}, 1, QStringLiteral("Parent task")));
    owner.device->exec(QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, sort_order, created_at) "
                                      "VALUES ('bug', 'p1', 'bug', 1, 0, 1700000000)"));
    ASSERT_FALSE(run(owner).failure);
    ASSERT_FALSE(run(other).failure);
    other.device->exec(taskRow(QStringLiteral("sub"), QStringLiteral("parent"), 2, QStringLiteral("Mine")));
    other.device->exec(checklistRow(QStringLiteral("item"), QStringLiteral("sub")));
    other.device->exec(QStringLiteral("INSERT INTO task_labels (task_id, label_id) VALUES ('sub', 'bug')"));

    owner.device->exec(QStringLiteral("DELETE FROM projects WHERE id = 'p1'"));
    ASSERT_FALSE(run(owner).failure);
    ASSERT_FALSE(run(other).failure);

    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p1'")), 0);
    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
    EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
    ASSERT_EQ(kept.size(), 1) << "one archive for one deletion";
    EXPECT_EQ(kept.first().deletion.kind, QStringLiteral("project"));
    EXPECT_EQ(copies(), (QStringList{QStringLiteral("checklistItem/item|Item item"), QStringLiteral("task/sub|Mine"),
                                     QStringLiteral("taskLabel/sub/bug|")}));
    for (const SyncKeptCopy &copy : kept.first().copies)
        if (copy.kind == QStringLiteral("task"))
            EXPECT_EQ(copy.data.value(QStringLiteral("parent_id")).toString(), QStringLiteral("parent")) << "kept where it stood";
    EXPECT_TRUE(other.device->held().isEmpty());
}

// A row the account still holds under a task it deleted leaves a device that held it (kept in
// the archive); the task comes back when its author applies it again. The row, as the account
// holds it, comes back with it on that device too, and nothing is left listed or pending.
class SyncKeptRowsComeBack : public SyncKeepingTwoDevices {};

TEST_F(SyncKeptRowsComeBack, WithTheTaskTheAccountHadDeleted) {
    auto author = f.device(QStringLiteral("author"), true, true);
    auto holder = f.device(QStringLiteral("holder"), true, true);
    auto deleter = f.device(QStringLiteral("deleter"), true, true);
    keepOn(holder);
    author.device->addProject(kKeptProjectId, QStringLiteral("WEB"), QStringLiteral("Website"));
    author.device->exec(taskRow(QStringLiteral("parent"), {}, 1, QStringLiteral("Parent task")));
    ASSERT_FALSE(run(author).failure);
    ASSERT_FALSE(run(deleter).failure);
    // The deleter never holds the items: its deletion of the task is the only one the account gets.
    author.device->exec(checklistRow(QStringLiteral("synced"), QStringLiteral("parent")));
    author.device->exec(checklistRow(QStringLiteral("changed"), QStringLiteral("parent")));
    ASSERT_FALSE(run(author).failure);
    ASSERT_FALSE(run(holder).failure);
    holder.device->exec(QStringLiteral("UPDATE checklist_items SET title = 'Changed here' WHERE id = 'changed'"));
    deleter.device->exec(kDeleteTask);
    ASSERT_FALSE(run(deleter).failure);

    ASSERT_FALSE(run(holder).failure);
    ASSERT_EQ(holder.device->count(QStringLiteral("SELECT COUNT(*) FROM checklist_items")), 0);
    ASSERT_EQ(kept.size(), 1);

    author.device->exec(QStringLiteral("UPDATE tasks SET title = 'Parent task, again' WHERE id = 'parent'"));
    author.device->exec(QStringLiteral("UPDATE tasks SET title = 'Parent task, once more' WHERE id = 'parent'"));
    ASSERT_FALSE(run(author).failure);
    ASSERT_FALSE(run(holder).failure);
    EXPECT_EQ(holder.device->text(QStringLiteral("SELECT group_concat(id || ':' || task_id || ':' || title, ',') FROM "
                                                 "(SELECT * FROM checklist_items ORDER BY id)")),
              QStringLiteral("changed:parent:Changed here,synced:parent:Item synced"))
        << "as the account holds them (the change made here went out before the deletion came)";
    EXPECT_TRUE(holder.device->held().isEmpty());
    EXPECT_EQ(holder.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_held")), 0);
    EXPECT_EQ(holder.device->pending(), 0);
    ASSERT_FALSE(run(deleter).failure);
    expectConverged({&author, &holder, &deleter});
}

// A deletion whose records arrive on several pages of one pull: the parent's deletion first, its
// subtasks' deletions on later pages. Nothing the account deleted comes back, and the subtask
// the deleting device never saw still moves up.
class SyncDeletionOverPages : public test::SyncTwoDeviceTest {};

TEST_F(SyncDeletionOverPages, BringsBackNothingTheAccountDeleted) {
    auto owner = f.device(QStringLiteral("owner"), true, true);
    auto other = f.device(QStringLiteral("other"), true, true);
    QStringList told;
    other.service->setKeptNotice([&told](const QString &sentence) { told << sentence; });
    owner.device->addProject(kKeptProjectId, QStringLiteral("WEB"), QStringLiteral("Website"));
    owner.device->exec(taskRow(QStringLiteral("parent"), {}, 1, QStringLiteral("Parent task")));
    const QStringList subtasks{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3"), QStringLiteral("s4")};
    for (qsizetype i = 0; i < subtasks.size(); ++i)
        owner.device->exec(taskRow(subtasks[i], QStringLiteral("parent"), int(i) + 2, QStringLiteral("Synced")));
    ASSERT_FALSE(run(owner).failure);
    ASSERT_FALSE(run(other).failure);
    other.device->exec(taskRow(QStringLiteral("mine"), QStringLiteral("parent"), 9, QStringLiteral("Mine")));
    ASSERT_FALSE(run(other).failure);

    // As the owner's device deleted them before it saw "mine": the parent first.
    const QString deletedAt = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
    for (const QString &id : QStringList{QStringLiteral("parent")} + subtasks) {
        QJsonObject gone = test::wire(QStringLiteral("task"), id, {}, kKeptProjectId, 2);
        gone.insert(QStringLiteral("updatedAt"), deletedAt);
        gone.insert(QStringLiteral("deletedAt"), deletedAt);
        f.server.sync().inject(f.userId, gone);
    }
    f.server.sync().setPageSize(2);
    ASSERT_FALSE(run(other).failure);
    ASSERT_FALSE(run(other).failure);

    EXPECT_EQ(other.device->text(QStringLiteral("SELECT group_concat(id) FROM tasks")), QStringLiteral("mine"));
    EXPECT_EQ(other.device->text(QStringLiteral("SELECT COALESCE(parent_id, '') FROM tasks WHERE id = 'mine'")), QString());
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(other.device->pending(), 0);
    EXPECT_TRUE(other.device->held().isEmpty());
    for (const QString &id : subtasks) {
        const std::optional<QJsonObject> atAccount = f.server.sync().record(f.userId, QStringLiteral("task"), id);
        ASSERT_TRUE(atAccount);
        EXPECT_TRUE(atAccount->contains(QStringLiteral("deletedAt"))) << id.toStdString() << " came back";
    }
}

// The same when the pull stops at its page limit with the subtasks' deletions still to come: the
// parent's deletion waits for a later cycle's pull to end, not only for this cycle's pages.
TEST_F(SyncDeletionOverPages, APullCutAtItsPageLimitBringsBackNothingTheAccountDeleted) {
    auto owner = f.device(QStringLiteral("owner"), true, true);
    auto other = f.device(QStringLiteral("other"), true, true);
    QStringList told;
    other.service->setKeptNotice([&told](const QString &sentence) { told << sentence; });
    owner.device->addProject(kKeptProjectId, QStringLiteral("WEB"), QStringLiteral("Website"));
    owner.device->exec(taskRow(QStringLiteral("parent"), {}, 1, QStringLiteral("Parent task")));
    const QStringList subtasks{QStringLiteral("s1"), QStringLiteral("s2")};
    for (qsizetype i = 0; i < subtasks.size(); ++i)
        owner.device->exec(taskRow(subtasks[i], QStringLiteral("parent"), int(i) + 2, QStringLiteral("Synced")));
    ASSERT_FALSE(run(owner).failure);
    ASSERT_FALSE(run(other).failure);

    // The parent's deletion, then more than a whole pull's pages of other records, then the
    // subtasks' deletions.
    const QString deletedAt = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
    const auto deletion = [&](const QString &id) {
        QJsonObject gone = test::wire(QStringLiteral("task"), id, {}, kKeptProjectId, 2);
        gone.insert(QStringLiteral("updatedAt"), deletedAt);
        gone.insert(QStringLiteral("deletedAt"), deletedAt);
        f.server.sync().inject(f.userId, gone);
    };
    deletion(QStringLiteral("parent"));
    for (int i = 0; i < SyncUsecases::kMaxPages; ++i)
        deletion(QStringLiteral("elsewhere-%1").arg(i));
    for (const QString &id : subtasks)
        deletion(id);
    f.server.sync().setPageSize(1);
    ASSERT_FALSE(run(other).failure);
    ASSERT_FALSE(run(other).failure);
    ASSERT_FALSE(run(other).failure);

    EXPECT_EQ(other.device->text(QStringLiteral("SELECT COUNT(*) FROM tasks")), QStringLiteral("0"));
    EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
    EXPECT_EQ(other.device->pending(), 0);
    EXPECT_TRUE(other.device->held().isEmpty());
    for (const QString &id : subtasks) {
        const std::optional<QJsonObject> atAccount = f.server.sync().record(f.userId, QStringLiteral("task"), id);
        ASSERT_TRUE(atAccount);
        EXPECT_TRUE(atAccount->contains(QStringLiteral("deletedAt"))) << id.toStdString() << " came back";
    }
}

// A device that reserved task numbers in a project (bookkeeping) while the account deleted it
// pulls more pages than one cycle takes before the deletion: the reservation stays held until a
// pull reaches the account's end, so it never brings the project back, and the later cycle that
// pulls the deletion takes the project and the reservation with it.
TEST_F(SyncDeletionOverPages, ANumberReservationWaitsForAPullThatReachesTheEnd) {
    auto owner = f.device(QStringLiteral("owner"), true, true);
    auto other = f.device(QStringLiteral("other"), true, true);
    owner.device->addProject(kKeptProjectId, QStringLiteral("WEB"), QStringLiteral("Website"));
    ASSERT_FALSE(run(owner).failure);
    ASSERT_FALSE(run(other).failure);
    const auto deletedAtAccount = [&] {
        const std::optional<QJsonObject> atAccount = f.server.sync().record(f.userId, QStringLiteral("project"), kKeptProjectId);
        return atAccount && atAccount->contains(QStringLiteral("deletedAt"));
    };

    // More than a whole pull's pages of other records, then the project's deletion at its second
    // revision.
    const QString deletedAt = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
    for (int i = 0; i < SyncUsecases::kMaxPages; ++i)
        f.server.sync().inject(f.userId, test::wireDeletion(QStringLiteral("task"), QStringLiteral("elsewhere-%1").arg(i), kKeptProjectId, 2,
                                                            deletedAt));
    f.server.sync().inject(f.userId, test::wireDeletion(QStringLiteral("project"), kKeptProjectId, kKeptProjectId, 2, deletedAt));
    f.server.sync().setPageSize(1);
    // Two tasks written offline, each reserving its number: the project's third revision here.
    for (int n = 1; n <= 2; ++n) {
        other.device->exec(taskRow(QStringLiteral("offline-%1").arg(n), {}, n, QStringLiteral("Offline")));
        other.device->exec(QStringLiteral("UPDATE projects SET next_task_number = ? WHERE id = ?"), {qint64(n + 1), kKeptProjectId});
    }

    const SyncOutcome cut = run(other);
    ASSERT_FALSE(cut.failure);
    ASSERT_TRUE(cut.pullCut);
    EXPECT_TRUE(deletedAtAccount()) << "the reservation went out before the pull reached the deletion";
    EXPECT_GT(other.device->pending(), 0) << "the reservation is still held";
    ASSERT_FALSE(run(other).failure);
    EXPECT_TRUE(deletedAtAccount());
    EXPECT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM projects")), 0);
    EXPECT_EQ(other.device->pending(), 0);
    // The owner's pull takes two cycles too.
    ASSERT_FALSE(run(owner).failure);
    ASSERT_FALSE(run(owner).failure);
    EXPECT_EQ(owner.device->count(QStringLiteral("SELECT COUNT(*) FROM projects")), 0) << "the project came back on the owner's device";
}

// Three devices of one account: the author's, which makes a row under a record; another that
// holds that row too; and one that deletes the record without ever having seen the row. The
// deleting device syncs first, the author's last. Keeping is no deletion: every device holding
// the row keeps it and tells its user, the author's included; the only deletion pushed is the
// one its user made; and every device ends with nothing pending and nothing listed.
struct ThreeDeviceCase {
    const char *name;
    // Run on the deleting device, then synced everywhere.
    QStringList shared;
    // The author's row.
    QString mine;
    QString kind;
    QString clientId;
    QString deletion;
    // "kind/clientId" of the deleted record.
    QString deleted;
};

void PrintTo(const ThreeDeviceCase &c, std::ostream *os) { *os << c.name; }

const ThreeDeviceCase kThreeDeviceCases[] = {
    {"ChecklistItem", {taskRow(QStringLiteral("parent"), {}, 1, QStringLiteral("Parent task"))}, checklistRow(QStringLiteral("mine"), QStringLiteral("parent")),
     QStringLiteral("checklistItem"), QStringLiteral("mine"), kDeleteTask, QStringLiteral("task/parent")},
    {"Phase", {scopeRow(QStringLiteral("parent"))}, phaseRow(QStringLiteral("mine"), QStringLiteral("parent")), QStringLiteral("scopePhase"),
     QStringLiteral("mine"), QStringLiteral("DELETE FROM project_scopes WHERE id = 'parent'"), QStringLiteral("projectScope/parent")},
    {"ReleaseNote", {versionRow(QStringLiteral("parent"))}, noteRow(QStringLiteral("mine"), QStringLiteral("parent")), QStringLiteral("releaseNote"),
     QStringLiteral("mine"), QStringLiteral("DELETE FROM versions WHERE id = 'parent'"), QStringLiteral("version/parent")},
    {"TagLink", {labelRow(QStringLiteral("parent")), taskRow(QStringLiteral("ta"), {}, 1, QStringLiteral("A"))},
     linkRow(QStringLiteral("ta"), QStringLiteral("parent")), QStringLiteral("taskLabel"), QStringLiteral("ta/parent"),
     QStringLiteral("DELETE FROM labels WHERE id = 'parent'"), QStringLiteral("label/parent")},
    {"TaskInADeletedProject", {}, taskRow(QStringLiteral("mine"), {}, 5, QStringLiteral("Mine")), QStringLiteral("task"), QStringLiteral("mine"),
     QStringLiteral("DELETE FROM projects WHERE id = 'p1'"), QStringLiteral("project/p1")},
};

class SyncKeepingThreeDevices : public test::SyncTwoDeviceTest, public ::testing::WithParamInterface<ThreeDeviceCase> {
public:
    struct Kept {
        QList<SyncKeptWork> works;
    };
    void keepOn(SyncAccountFixture::Client &c, Kept &into) {
        const auto keep = [&into](SyncKeptWork work) -> QCoro::Task<std::optional<QString>> {
            if (!work.isEmpty())
                into.works.append(std::move(work));
            co_return std::nullopt;
        };
        c.service->setRecordDeletionKeeper(keep);
        c.service->setProjectDeletionKeeper(keep);
    }
    static QStringList copies(const Kept &kept) {
        QStringList out;
        for (const SyncKeptWork &w : kept.works)
            for (const SyncKeptCopy &copy : w.copies)
                if (copy.data.contains(QStringLiteral("created_at")) || copy.kind == QStringLiteral("taskLabel"))
                    out << w.deletion.label() + u'>' + copy.kind + u'/' + copy.clientId;
        return out;
    }
    // Nothing pending, nothing listed, nothing kept aside.
    void expectSettled(SyncAccountFixture::Client &c, const char *who) {
        const SyncOutcome outcome = run(c);
        EXPECT_FALSE(outcome.failure) << who;
        EXPECT_EQ(outcome.deferred, 0) << who;
        EXPECT_EQ(c.device->pending(), 0) << who;
        QStringList listed;
        for (const SyncHeldEntry &e : c.device->held())
            listed << e.kind + u'/' + e.clientId + u' ' + e.reason;
        EXPECT_TRUE(listed.isEmpty()) << who << ": " << listed.join(u',').toStdString();
    }
};

TEST_P(SyncKeepingThreeDevices, TheAuthorsDeviceKeepsItsRowAndOnlyTheDeleterDeletes) {
    const ThreeDeviceCase &c = GetParam();
    auto deleter = f.device(QStringLiteral("deleter"), true, true);
    auto other = f.device(QStringLiteral("other"), true, true);
    auto author = f.device(QStringLiteral("author"), true, true);
    Kept keptByOther;
    Kept keptByAuthor;
    keepOn(other, keptByOther);
    keepOn(author, keptByAuthor);

    deleter.device->addProject(kKeptProjectId, QStringLiteral("WEB"), QStringLiteral("Website"));
    for (const QString &sql : c.shared)
        deleter.device->exec(sql);
    ASSERT_FALSE(run(deleter).failure);
    ASSERT_FALSE(run(author).failure);
    author.device->exec(c.mine);
    ASSERT_FALSE(run(author).failure);
    ASSERT_FALSE(run(other).failure);
    ASSERT_EQ(other.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE kind = ? AND client_id = ?"), {c.kind, c.clientId}), 1)
        << "the other device holds the author's row";
    const qsizetype pushedBefore = f.server.sync().appliedPushes().size();

    // Never having seen the author's row. The other device runs its next cycle too (whatever it
    // left pending starts one) before the author's device syncs.
    deleter.device->exec(c.deletion);
    ASSERT_FALSE(run(deleter).failure);
    ASSERT_FALSE(run(other).failure);
    ASSERT_FALSE(run(other).failure);
    ASSERT_FALSE(run(author).failure);

    const QString expected = c.deleted + u'>' + c.kind + u'/' + c.clientId;
    EXPECT_EQ(copies(keptByAuthor), QStringList{expected}) << "the author's device keeps its row, whole, and tells";
    EXPECT_EQ(copies(keptByOther), QStringList{expected}) << "so does every device that held it";
    EXPECT_EQ(author.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE kind = ? AND client_id = ?"), {c.kind, c.clientId}), 0);

    // The only deletions pushed are the deleter's: the record and what it held on that device.
    const auto &applied = f.server.sync().appliedPushes();
    for (qsizetype i = pushedBefore; i < applied.size(); ++i)
        if (applied.at(i).second.contains(QStringLiteral("deletedAt")))
            EXPECT_NE(applied.at(i).first, c.kind + u'/' + c.clientId) << "a deletion its user did not make";
    const std::optional<QJsonObject> atAccount = f.server.sync().record(f.userId, c.kind, c.clientId);
    ASSERT_TRUE(atAccount);
    EXPECT_FALSE(atAccount->contains(QStringLiteral("deletedAt")));
    const std::optional<QJsonObject> deletedAtAccount =
        f.server.sync().record(f.userId, c.deleted.section(u'/', 0, 0), c.deleted.section(u'/', 1));
    ASSERT_TRUE(deletedAtAccount);
    EXPECT_TRUE(deletedAtAccount->contains(QStringLiteral("deletedAt")));

    expectSettled(deleter, "deleting device");
    expectSettled(other, "other device");
    expectSettled(author, "author's device");
    // Keeping it once was enough: the later cycles kept nothing more.
    EXPECT_EQ(keptByAuthor.works.size(), 1);
    EXPECT_EQ(keptByOther.works.size(), 1);

    // A new device's first pull meets the row before the deletion it stands under: it waits for
    // it, then is settled without being listed.
    auto fresh = f.device(QStringLiteral("fresh"), true, true);
    Kept keptByFresh;
    keepOn(fresh, keptByFresh);
    ASSERT_FALSE(run(fresh).failure);
    expectSettled(fresh, "new device");
    EXPECT_TRUE(keptByFresh.works.isEmpty());
    EXPECT_EQ(fresh.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE kind = ? AND client_id = ?"), {c.kind, c.clientId}), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, SyncKeepingThreeDevices, ::testing::ValuesIn(kThreeDeviceCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A device that keeps a row never pushes a deletion of it, so no entry can claim that the account
// refused a deletion the user did not make, however the account would have answered one.
enum class Answer { Forbidden, Unprocessable };

class SyncKeepingClaimsNoDeletion : public SyncKeepingTwoDevices, public ::testing::WithParamInterface<Answer> {};

TEST_P(SyncKeepingClaimsNoDeletion, NoEntryForAKeptRow) {
    auto owner = f.device(QStringLiteral("owner"), true, true);
    auto other = f.device(QStringLiteral("other"), true, true);
    keepOn(other);
    owner.device->addProject(kKeptProjectId, QStringLiteral("WEB"), QStringLiteral("Website"));
    owner.device->exec(taskRow(QStringLiteral("parent"), {}, 1, QStringLiteral("Parent task")));
    ASSERT_FALSE(run(owner).failure);
    ASSERT_FALSE(run(other).failure);
    other.device->exec(checklistRow(QStringLiteral("item"), QStringLiteral("parent")));
    ASSERT_FALSE(run(other).failure);

    const auto isItemsDeletion = [](const QJsonObject &r) {
        return r.value(QStringLiteral("clientId")).toString() == QStringLiteral("item") && r.contains(QStringLiteral("deletedAt"));
    };
    if (GetParam() == Answer::Forbidden)
        f.server.sync().setForbidden(isItemsDeletion);
    else
        f.server.sync().setRefusal([isItemsDeletion](const QJsonObject &r) { return isItemsDeletion(r) ? 422 : 0; });
    owner.device->exec(kDeleteTask);
    ASSERT_FALSE(run(owner).failure);
    ASSERT_FALSE(run(other).failure);
    ASSERT_FALSE(run(other).failure);
    f.server.sync().setForbidden({});
    f.server.sync().setRefusal({});

    EXPECT_EQ(copies(), QStringList{QStringLiteral("checklistItem/item|Item item")});
    EXPECT_EQ(other.device->pending(), 0);
    QStringList listed;
    for (const SyncHeldEntry &e : other.device->held())
        listed << e.kind + u'/' + e.clientId;
    EXPECT_TRUE(listed.isEmpty()) << listed.join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Answers, SyncKeepingClaimsNoDeletion, ::testing::Values(Answer::Forbidden, Answer::Unprocessable),
                         [](const auto &info) { return info.param == Answer::Forbidden ? std::string("Forbidden") : std::string("Unprocessable"); });

// The account deleted a task and its subtask; under the subtask this device holds a subtask the
// account did not delete. Whichever deletion is written first, the kept subtask moves once, to
// where it stands at the end, and one sentence tells of it.
class SyncNestedDeletion : public test::SyncTwoDeviceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SyncNestedDeletion, MovesTheKeptSubtaskOnceAndTellsOnce) {
    const bool innerFirst = GetParam();
    auto owner = f.device(QStringLiteral("owner"), true, true);
    auto other = f.device(QStringLiteral("other"), true, true);
    QStringList told;
    other.service->setKeptNotice([&told](const QString &sentence) { told << sentence; });
    owner.device->addProject(kKeptProjectId, QStringLiteral("WEB"), QStringLiteral("Website"));
    owner.device->exec(taskRow(QStringLiteral("top"), {}, 1, QStringLiteral("MP parent")));
    owner.device->exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, depth, "
                                      "created_at, updated_at) VALUES ('middle', 'p1', 2, 'abc', 'Middle', 'todo', 'medium', 'top', "
                                      "'/top/', 1, 1700000000, 1700000000)"));
    ASSERT_FALSE(run(owner).failure);
    ASSERT_FALSE(run(other).failure);
    other.device->exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, path, depth, "
                                      "created_at, updated_at) VALUES ('mine', 'p1', 3, 'abc', 'Mine', 'todo', 'medium', 'middle', "
                                      "'/top/middle/', 2, 1700000000, 1700000000)"));
    ASSERT_FALSE(run(other).failure);

    // Both deletions in one page, in the order the case names.
    const QString deletedAt = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs);
    const QStringList order = innerFirst ? QStringList{QStringLiteral("middle"), QStringLiteral("top")}
                                         : QStringList{QStringLiteral("top"), QStringLiteral("middle")};
    for (const QString &id : order) {
        QJsonObject gone = test::wire(QStringLiteral("task"), id, {}, kKeptProjectId, 2);
        gone.insert(QStringLiteral("updatedAt"), deletedAt);
        gone.insert(QStringLiteral("deletedAt"), deletedAt);
        f.server.sync().inject(f.userId, gone);
    }
    ASSERT_FALSE(run(other).failure);

    EXPECT_EQ(other.device->text(QStringLiteral("SELECT COALESCE(parent_id, '') || '|' || path || '|' || depth FROM tasks WHERE id = 'mine'")),
              QStringLiteral("|/|0"));
    ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
    EXPECT_TRUE(told.first().endsWith(QStringLiteral("its subtask \u201CMine\u201D was kept and moved to the top of \u201CWebsite\u201D.")))
        << told.first().toStdString();
    ASSERT_FALSE(run(other).failure);
    EXPECT_EQ(other.device->pending(), 0);
    EXPECT_TRUE(other.device->held().isEmpty());
    const std::optional<QJsonObject> atAccount = f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("mine"));
    ASSERT_TRUE(atAccount);
    EXPECT_TRUE(atAccount->value(QStringLiteral("data")).toObject().value(QStringLiteral("parent_id")).isNull());
}

INSTANTIATE_TEST_SUITE_P(Orders, SyncNestedDeletion, ::testing::Bool(),
                         [](const auto &info) { return info.param ? std::string("InnerFirst") : std::string("OuterFirst"); });

// Rows the account holds under a record another device deleted (its author wrote them before it
// pulled the deletion) cannot stand on the deleting device. They are kept there quietly: never
// listed nor counted, at any depth. Should the record come back at the account (its author
// applies its version again), they are written with it; should the account delete them, they are
// forgotten. A reference that a deletion empties is written empty instead.
class SyncRowsThatCannotStand : public test::SyncTwoDeviceTest {
protected:
    SyncAccountFixture::Client author = f.device(QStringLiteral("author"), true, true);
    SyncAccountFixture::Client deleter = f.device(QStringLiteral("deleter"), true, true);

    // Sends the author's pending changes of these records, and only those, without pulling.
    void send(const QStringList &ids) {
        QList<SyncRecord> records = await(author.device->local->pendingRecords(500));
        records.removeIf([&](const SyncRecord &r) { return !ids.contains(r.clientId); });
        ASSERT_EQ(records.size(), ids.size());
        await(SyncClient(author.api).push(records));
    }
    // The deleter deletes the task the author then writes a subtask and a checklist item under;
    // the deleter's next cycle pulls them.
    void writeUnderADeletedTask() {
        author.device->addProject(kKeptProjectId, QStringLiteral("WEB"), QStringLiteral("Website"));
        author.device->exec(taskRow(QStringLiteral("parent"), {}, 1, QStringLiteral("Parent task")));
        ASSERT_FALSE(run(author).failure);
        ASSERT_FALSE(run(deleter).failure);
        deleter.device->exec(kDeleteTask);
        ASSERT_FALSE(run(deleter).failure);
        author.device->exec(taskRow(QStringLiteral("sub"), QStringLiteral("parent"), 2, QStringLiteral("Sub")));
        author.device->exec(checklistRow(QStringLiteral("item"), QStringLiteral("sub")));
        send({QStringLiteral("sub"), QStringLiteral("item")});

        const SyncOutcome pulled = run(deleter);
        ASSERT_FALSE(pulled.failure);
        EXPECT_EQ(pulled.deferred, 0);
        for (const SyncHeldEntry &e : deleter.device->held())
            ADD_FAILURE() << "listed: " << e.kind.toStdString() << " " << e.reason.toStdString();
        EXPECT_EQ(deleter.device->count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);
        EXPECT_EQ(deleter.device->count(QStringLiteral("SELECT COUNT(*) FROM checklist_items")), 0);
        EXPECT_EQ(deleter.device->pending(), 0);
    }
};

TEST_F(SyncRowsThatCannotStand, AreWrittenWhenWhatTheyHangFromComesBack) {
    writeUnderADeletedTask();
    // The author's version of the task, applied again: a new edit, past the deletion's revision.
    author.device->exec(QStringLiteral("UPDATE tasks SET title = 'Parent task, again' WHERE id = 'parent'"));
    author.device->exec(QStringLiteral("UPDATE tasks SET title = 'Parent task, once more' WHERE id = 'parent'"));
    send({QStringLiteral("parent")});

    const SyncOutcome pulled = run(deleter);
    ASSERT_FALSE(pulled.failure);
    EXPECT_EQ(deleter.device->text(QStringLiteral("SELECT group_concat(id || ':' || COALESCE(parent_id, '') || ':' || path, ',') FROM "
                                                  "(SELECT * FROM tasks ORDER BY id)")),
              QStringLiteral("parent::/,sub:parent:/parent/"));
    EXPECT_EQ(deleter.device->text(QStringLiteral("SELECT task_id FROM checklist_items WHERE id = 'item'")), QStringLiteral("sub"));
    EXPECT_TRUE(deleter.device->held().isEmpty());
    EXPECT_EQ(deleter.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_held")), 0);
    EXPECT_EQ(deleter.device->pending(), 0);
}

TEST_F(SyncRowsThatCannotStand, AreForgottenWhenTheAccountDeletesThem) {
    writeUnderADeletedTask();
    EXPECT_EQ(deleter.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_held")), 2) << "kept quietly";
    author.device->exec(QStringLiteral("DELETE FROM tasks WHERE id = 'sub'"));
    send({QStringLiteral("sub"), QStringLiteral("item")});

    ASSERT_FALSE(run(deleter).failure);
    EXPECT_EQ(deleter.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_held")), 0);
    EXPECT_EQ(deleter.device->pending(), 0);
}

TEST_F(SyncRowsThatCannotStand, AReferenceToAPhaseDeletedHereIsWrittenEmpty) {
    author.device->addProject(kKeptProjectId, QStringLiteral("WEB"), QStringLiteral("Website"));
    author.device->exec(scopeRow(QStringLiteral("scope")));
    author.device->exec(phaseRow(QStringLiteral("phase"), QStringLiteral("scope")));
    ASSERT_FALSE(run(author).failure);
    ASSERT_FALSE(run(deleter).failure);
    deleter.device->exec(QStringLiteral("DELETE FROM scope_phases WHERE id = 'phase'"));
    ASSERT_FALSE(run(deleter).failure);
    author.device->exec(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, scope_phase_id, path, "
                                       "created_at, updated_at) VALUES ('phased', 'p1', 1, 'abc', 'Phased', 'todo', 'medium', 'phase', '/', "
                                       "1700000000, 1700000000)"));
    send({QStringLiteral("phased")});

    const SyncOutcome pulled = run(deleter);
    ASSERT_FALSE(pulled.failure);
    EXPECT_EQ(pulled.deferred, 0);
    EXPECT_EQ(deleter.device->text(QStringLiteral("SELECT COALESCE(scope_phase_id, 'empty') FROM tasks WHERE id = 'phased'")),
              QStringLiteral("empty"));
    EXPECT_TRUE(deleter.device->held().isEmpty());
    EXPECT_EQ(deleter.device->pending(), 0) << "emptied as the deletion empties it: no change of this device's";
    // The author's device empties it at the account once the deletion reaches it.
    ASSERT_FALSE(run(author).failure);
    ASSERT_FALSE(run(author).failure);
    ASSERT_FALSE(run(deleter).failure);
    expectConverged({&author, &deleter});
}

} // namespace
} // namespace tovrin

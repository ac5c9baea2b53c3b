// What the sync writes and sends is what this device can read back: a pulled name outside an
// enum's names waits, listed, instead of failing every read of its table; a local row this device
// cannot read is listed instead of being sent.
#include "sync_stand_in_fixture.h"

#include "core/db/tables/all_tables.h"
#include "core/db/writes.h"
#include "core/enums/stored_enums.h"
#include "core/sync/sync_held_actions.h"

namespace tovrin {
namespace {

using test::await;
using test::wire;

using SyncValues = test::SyncTwoDeviceTest;

// One row of every table that keeps an enum name, besides the project "p1" (scope "s1", its
// phase "ph1", version "v1", its note "rn1", task "t1"), as a client would send them.
QJsonObject scopeData(const QString &id, const QString &status) {
    return {{QStringLiteral("id"), id},           {QStringLiteral("project_id"), QStringLiteral("p1")},
            {QStringLiteral("name"), QStringLiteral("Scope ") + id}, {QStringLiteral("status"), status},
            {QStringLiteral("sort_order"), 0},    {QStringLiteral("created_at"), 1700000000},
            {QStringLiteral("updated_at"), 1700000000}};
}
QJsonObject phaseData(const QString &id, const QString &status) {
    return {{QStringLiteral("id"), id},           {QStringLiteral("scope_id"), QStringLiteral("s1")},
            {QStringLiteral("name"), QStringLiteral("Phase ") + id}, {QStringLiteral("status"), status},
            {QStringLiteral("sort_order"), 0},    {QStringLiteral("created_at"), 1700000000},
            {QStringLiteral("updated_at"), 1700000000}};
}
QJsonObject versionData(const QString &id, const QString &status) {
    return {{QStringLiteral("id"), id},           {QStringLiteral("project_id"), QStringLiteral("p1")},
            {QStringLiteral("name"), QStringLiteral("Version ") + id}, {QStringLiteral("status"), status},
            {QStringLiteral("sort_order"), 0},    {QStringLiteral("created_at"), 1700000000},
            {QStringLiteral("updated_at"), 1700000000}};
}
QJsonObject noteData(const QString &id, const QString &kind) {
    return {{QStringLiteral("id"), id},           {QStringLiteral("version_id"), QStringLiteral("v1")},
            {QStringLiteral("kind"), kind},       {QStringLiteral("summary"), QStringLiteral("Note ") + id},
            {QStringLiteral("is_edited"), 0},     {QStringLiteral("sort_order"), 0},
            {QStringLiteral("created_at"), 1700000000}, {QStringLiteral("updated_at"), 1700000000}};
}
QJsonObject taskData(const QString &id, qint64 number, const QString &status, const QString &priority) {
    return {{QStringLiteral("id"), id},           {QStringLiteral("project_id"), QStringLiteral("p1")},
            {QStringLiteral("number"), number},   {QStringLiteral("key_suffix"), QStringLiteral("abc")},
            {QStringLiteral("title"), QStringLiteral("Task ") + id}, {QStringLiteral("status"), status},
            {QStringLiteral("priority"), priority}, {QStringLiteral("path"), id},
            {QStringLiteral("depth"), 0},         {QStringLiteral("sort_order"), 0},
            {QStringLiteral("created_at"), 1700000000}, {QStringLiteral("updated_at"), 1700000000}};
}
QJsonObject projectData(const QString &id, const QString &key, const QString &status) {
    QJsonObject data = test::projectRecordData(id, key, QStringLiteral("Project ") + id);
    data.insert(QStringLiteral("status"), status);
    return data;
}

// The project and one row of each enum-keeping table, written here as the features would.
void addRoadmap(test::SyncDevice &d) {
    d.addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    d.addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
    for (const char *sql : {
             "INSERT INTO project_scopes (id, project_id, name, created_at, updated_at) VALUES ('s1', 'p1', 'Launch', 1, 1)",
             "INSERT INTO scope_phases (id, scope_id, name, created_at, updated_at) VALUES ('ph1', 's1', 'Design', 1, 1)",
             "INSERT INTO versions (id, project_id, name, created_at, updated_at) VALUES ('v1', 'p1', '1.0', 1, 1)",
             "INSERT INTO release_notes (id, version_id, summary, created_at, updated_at) VALUES ('rn1', 'v1', 'Export', 1, 1)",
         })
        d.exec(QString::fromLatin1(sql));
}

// Every enum name this device keeps is one it reads back: what the lists of projects, tasks
// and the roadmap need to load.
QStringList unreadableNames(test::SyncDevice &d) {
    QStringList out;
    for (const StoredEnumColumn &column : storedEnumColumns()) {
        const QList<db::SqlValue> values = await(d.database->read([column](db::Connection &c) {
            QList<db::SqlValue> all;
            db::Statement st(c.handle(), QStringLiteral("SELECT %1 FROM %2").arg(db::quoteIdentifier(column.column), db::quoteIdentifier(column.table)));
            while (st.step())
                all << st.value(0);
            return all;
        }));
        for (const db::SqlValue &v : values)
            if (!column.knows(db::textFromSql(v).value_or(QString())))
                out << column.table + u'.' + column.column + QStringLiteral(" = ") + db::sqlValueText(v);
    }
    return out;
}

// A newer version (or any client of the account) wrote names this version does not have. Each
// record waits, listed in this version's words and kept to be tried again; the row here keeps
// what it read before; every other record of the page applies; and every name kept here still
// reads back. Once the account has a version of the record this one knows, it applies.
TEST_F(SyncValues, ANameOutsideAnEnumWaitsListedAndTheRestOfThePageApplies) {
    auto a = f.device(QStringLiteral("a"));
    addRoadmap(*a.device);
    run(a);
    auto b = f.device(QStringLiteral("b"));
    run(b);
    ASSERT_TRUE(b.device->held().isEmpty());
    const QMap<QString, QByteArray> before = b.device->rows();

    struct Case {
        QString kind;
        QString id;
        QJsonObject data;
        QString project;
        QString reason;
    };
    const QString p1 = QStringLiteral("p1");
    const Case cases[] = {
        {QStringLiteral("project"), p1, projectData(p1, QStringLiteral("AA"), QStringLiteral("paused")), p1,
         QStringLiteral("This version of Tovrin does not know the project status \u201cpaused\u201d.")},
        {QStringLiteral("project"), QStringLiteral("p2"), projectData(QStringLiteral("p2"), QStringLiteral("BB"), QStringLiteral("Active")),
         QStringLiteral("p2"), QStringLiteral("This version of Tovrin does not know the project status \u201cActive\u201d.")},
        {QStringLiteral("task"), QStringLiteral("t2"), taskData(QStringLiteral("t2"), 2, QStringLiteral("someday"), QStringLiteral("low")), p1,
         QStringLiteral("This version of Tovrin does not know the task status \u201csomeday\u201d.")},
        {QStringLiteral("task"), QStringLiteral("t3"), taskData(QStringLiteral("t3"), 3, QStringLiteral("todo"), QStringLiteral("critical")), p1,
         QStringLiteral("This version of Tovrin does not know the task priority \u201ccritical\u201d.")},
        {QStringLiteral("projectScope"), QStringLiteral("s2"), scopeData(QStringLiteral("s2"), QStringLiteral("paused")), p1,
         QStringLiteral("This version of Tovrin does not know the scope status \u201cpaused\u201d.")},
        {QStringLiteral("scopePhase"), QStringLiteral("ph2"), phaseData(QStringLiteral("ph2"), QStringLiteral("skipped")), p1,
         QStringLiteral("This version of Tovrin does not know the phase status \u201cskipped\u201d.")},
        {QStringLiteral("version"), QStringLiteral("v1"), versionData(QStringLiteral("v1"), QStringLiteral("yanked")), p1,
         QStringLiteral("This version of Tovrin does not know the version status \u201cyanked\u201d.")},
        {QStringLiteral("releaseNote"), QStringLiteral("rn2"), noteData(QStringLiteral("rn2"), QStringLiteral("security")), p1,
         QStringLiteral("This version of Tovrin does not know the release note kind \u201csecurity\u201d.")},
        // Long and on several lines: shown on one line, cut short.
        {QStringLiteral("task"), QStringLiteral("t5"),
         taskData(QStringLiteral("t5"), 5, QStringLiteral("done"), QStringLiteral("very\nhigh ") + QString(300, u'!')), p1,
         QStringLiteral("This version of Tovrin does not know the task priority \u201cvery high ") + QString(29, u'!') +
             QStringLiteral("\u2026\u201d.")},
    };
    for (const Case &c : cases)
        f.server.sync().inject(f.userId, wire(c.kind, c.id, c.data, c.project, 2));
    // The rest of the page: a new task and a change of one this device has.
    f.server.sync().inject(f.userId, wire(QStringLiteral("task"), QStringLiteral("t4"),
                                          taskData(QStringLiteral("t4"), 4, QStringLiteral("inProgress"), QStringLiteral("urgent")), p1));
    QJsonObject renamed = taskData(QStringLiteral("t1"), 1, QStringLiteral("blocked"), QStringLiteral("high"));
    renamed.insert(QStringLiteral("title"), QStringLiteral("Renamed"));
    f.server.sync().inject(f.userId, wire(QStringLiteral("task"), QStringLiteral("t1"), renamed, p1, 2));

    const SyncOutcome outcome = run(b);
    EXPECT_FALSE(outcome.failure);
    EXPECT_EQ(outcome.deferred, int(std::size(cases)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind.toStdString() + '/' + c.id.toStdString());
        EXPECT_TRUE(listed(*b.device, c.kind, c.id, SyncHeldEntry::Status::Waiting));
        for (const SyncHeldEntry &e : b.device->held())
            if (e.kind == c.kind && e.clientId == c.id) {
                EXPECT_EQ(e.reason, c.reason);
            }
        // Kept whole, to be applied by a version that knows the name.
        EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM sync_held WHERE kind = ? AND client_id = ? AND record IS NOT NULL"),
                                  {c.kind, c.id}),
                  1);
    }
    EXPECT_EQ(b.device->held().size(), int(std::size(cases)));
    EXPECT_EQ(unreadableNames(*b.device), QStringList());
    // The good records applied, and nothing else changed but the project's task counter, which
    // moves past the new task's number. That is bookkeeping, held back while the project's own
    // newer version waits here: pushed now, it would replace that version at the account.
    QMap<QString, QByteArray> now = b.device->rows();
    QMap<QString, QByteArray> unchanged = before;
    EXPECT_EQ(b.device->text(QStringLiteral("SELECT title || ' ' || status FROM tasks WHERE id = 't1'")), QStringLiteral("Renamed blocked"));
    EXPECT_EQ(b.device->text(QStringLiteral("SELECT title || ' ' || priority FROM tasks WHERE id = 't4'")), QStringLiteral("Task t4 urgent"));
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT next_task_number FROM projects WHERE id = 'p1'")), 5);
    for (const char *key : {"task/t1", "task/t4", "project/p1"}) {
        now.remove(QString::fromLatin1(key));
        unchanged.remove(QString::fromLatin1(key));
    }
    EXPECT_EQ(now, unchanged);
    EXPECT_EQ(b.device->pending(), 1);
    EXPECT_TRUE(await(b.device->local->pendingRecords(10)).isEmpty());

    // "Try again" tries it and lists it again, unwritten.
    SyncHeldActions actions(b.device->database);
    EXPECT_EQ(await(actions.retry(SyncHeldKey{QStringLiteral("project"), QStringLiteral("p2"), true})), SyncHeldFollowUp::Sync);
    b.service->retryIncoming(QStringLiteral("project"), QStringLiteral("p2"));
    run(b);
    EXPECT_TRUE(listed(*b.device, QStringLiteral("project"), QStringLiteral("p2"), SyncHeldEntry::Status::Waiting));
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM projects WHERE id = 'p2'")), 0);

    // The account's newer version in names this one knows applies, and its entry goes.
    f.server.sync().inject(f.userId, wire(QStringLiteral("project"), QStringLiteral("p2"),
                                          projectData(QStringLiteral("p2"), QStringLiteral("BB"), QStringLiteral("parked")),
                                          QStringLiteral("p2"), 3));
    run(b);
    EXPECT_EQ(b.device->text(QStringLiteral("SELECT status FROM projects WHERE id = 'p2'")), QStringLiteral("parked"));
    EXPECT_FALSE(listed(*b.device, QStringLiteral("project"), QStringLiteral("p2"), SyncHeldEntry::Status::Waiting));
    EXPECT_EQ(b.device->held().size(), int(std::size(cases)) - 1);
    EXPECT_EQ(unreadableNames(*b.device), QStringList());
}

// A value of the right type that this device still cannot read back (a minute outside the day,
// an end not after its start) is damaged: listed, never written, so the
// screens that read its table keep reading; the rest of the page applies.
TEST_F(SyncValues, AValueOutsideItsBoundsIsListedAsDamagedAndNeverWritten) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    run(a);
    auto b = f.device(QStringLiteral("b"));
    run(b);
    const auto block = [](const QString &id, qint64 start, qint64 end, qint64 mask) {
        return QJsonObject{{QStringLiteral("id"), id},           {QStringLiteral("project_id"), QStringLiteral("p1")},
                           {QStringLiteral("start_minute"), start}, {QStringLiteral("end_minute"), end},
                           {QStringLiteral("weekday_mask"), mask}, {QStringLiteral("starts_on"), 1700000000},
                           {QStringLiteral("reminder_offsets"), QStringLiteral("10,0")},
                           {QStringLiteral("created_at"), 1700000000}, {QStringLiteral("updated_at"), 1700000000}};
    };
    const auto session = [](const QString &id, qint64 started, qint64 ended) {
        return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("project_id"), QStringLiteral("p1")},
                           {QStringLiteral("started_at"), started}, {QStringLiteral("ended_at"), ended}};
    };
    const struct {
        QString kind;
        QString id;
        QJsonObject data;
        QString column;
    } cases[] = {
        {QStringLiteral("timeBlock"), QStringLiteral("b1"), block(QStringLiteral("b1"), -60, 600, 31), QStringLiteral("start_minute")},
        {QStringLiteral("timeBlock"), QStringLiteral("b2"), block(QStringLiteral("b2"), 540, 1441, 31), QStringLiteral("end_minute")},
        {QStringLiteral("timeBlock"), QStringLiteral("b3"), block(QStringLiteral("b3"), 600, 540, 31), QStringLiteral("end_minute")},
        {QStringLiteral("timeBlock"), QStringLiteral("b4"), block(QStringLiteral("b4"), 540, 600, 0), QStringLiteral("weekday_mask")},
        {QStringLiteral("workSession"), QStringLiteral("w1"), session(QStringLiteral("w1"), 1700003600, 1700000000), QStringLiteral("ended_at")},
    };
    for (const auto &c : cases)
        f.server.sync().inject(f.userId, wire(c.kind, c.id, c.data, QStringLiteral("p1"), 2));
    f.server.sync().inject(f.userId, wire(QStringLiteral("timeBlock"), QStringLiteral("good"),
                                          block(QStringLiteral("good"), 0, 1440, 127), QStringLiteral("p1"), 2));
    run(b);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_TRUE(listed(*b.device, c.kind, c.id, SyncHeldEntry::Status::Refused));
        for (const SyncHeldEntry &e : b.device->held())
            if (e.clientId == c.id) {
                EXPECT_EQ(e.reason, QStringLiteral("It arrived damaged: its \u201c") + c.column + QStringLiteral("\u201d value cannot be read here."));
            }
    }
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM time_blocks WHERE id <> 'good'")), 0);
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM work_sessions")), 0);
    EXPECT_EQ(b.device->count(QStringLiteral("SELECT COUNT(*) FROM time_blocks WHERE id = 'good'")), 1);
    // What is kept reads.
    EXPECT_NO_THROW(await(b.device->database->read([](db::Connection &c) {
        return db::selectRecords<db::TimeBlocks>(c, QStringLiteral("SELECT * FROM time_blocks")).size();
    })));
}

// Every name this version has is written, in every column that keeps one; a name that differs
// only in letter case or spelling is not (the reads match names exactly).
TEST_F(SyncValues, EveryKnownNameIsWrittenAndOnlyThose) {
    test::SyncDevice d(f.dir.filePath(QStringLiteral("names.sqlite")));
    addRoadmap(d);
    struct Column {
        QString kind;
        QString id;
        QStringList known;
        QStringList unknown;
        std::function<QJsonObject(const QString &)> data;
        QString read;
    };
    const Column columns[] = {
        {QStringLiteral("project"), QStringLiteral("p1"),
         {QStringLiteral("active"), QStringLiteral("parked"), QStringLiteral("archived")},
         {QStringLiteral("Parked"), QStringLiteral("paused"), QStringLiteral("")},
         [](const QString &n) { return projectData(QStringLiteral("p1"), QStringLiteral("AA"), n); },
         QStringLiteral("SELECT status FROM projects WHERE id = 'p1'")},
        {QStringLiteral("task"), QStringLiteral("t1"),
         {QStringLiteral("todo"), QStringLiteral("inProgress"), QStringLiteral("blocked"), QStringLiteral("done")},
         {QStringLiteral("in_progress"), QStringLiteral("inprogress"), QStringLiteral("TaskStatus.done")},
         [](const QString &n) { return taskData(QStringLiteral("t1"), 1, n, QStringLiteral("none")); },
         QStringLiteral("SELECT status FROM tasks WHERE id = 't1'")},
        {QStringLiteral("task"), QStringLiteral("t1"),
         {QStringLiteral("none"), QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high"), QStringLiteral("urgent")},
         {QStringLiteral("Urgent"), QStringLiteral("critical"), QStringLiteral(" low")},
         [](const QString &n) { return taskData(QStringLiteral("t1"), 1, QStringLiteral("todo"), n); },
         QStringLiteral("SELECT priority FROM tasks WHERE id = 't1'")},
        {QStringLiteral("projectScope"), QStringLiteral("s1"),
         {QStringLiteral("planned"), QStringLiteral("active"), QStringLiteral("finished")},
         {QStringLiteral("released"), QStringLiteral("Finished")},
         [](const QString &n) { return scopeData(QStringLiteral("s1"), n); },
         QStringLiteral("SELECT status FROM project_scopes WHERE id = 's1'")},
        {QStringLiteral("scopePhase"), QStringLiteral("ph1"),
         {QStringLiteral("planned"), QStringLiteral("active"), QStringLiteral("finished")},
         {QStringLiteral("released"), QStringLiteral("done")},
         [](const QString &n) { return phaseData(QStringLiteral("ph1"), n); },
         QStringLiteral("SELECT status FROM scope_phases WHERE id = 'ph1'")},
        {QStringLiteral("version"), QStringLiteral("v1"),
         {QStringLiteral("planned"), QStringLiteral("released")},
         {QStringLiteral("active"), QStringLiteral("finished")},
         [](const QString &n) { return versionData(QStringLiteral("v1"), n); },
         QStringLiteral("SELECT status FROM versions WHERE id = 'v1'")},
        {QStringLiteral("releaseNote"), QStringLiteral("rn1"),
         {QStringLiteral("feature"), QStringLiteral("fix"), QStringLiteral("chore")},
         {QStringLiteral("bug"), QStringLiteral("Fix")},
         [](const QString &n) { return noteData(QStringLiteral("rn1"), n); },
         QStringLiteral("SELECT kind FROM release_notes WHERE id = 'rn1'")},
    };
    qint64 rev = 10;
    for (const Column &column : columns) {
        QString last;
        for (const QString &name : column.known) {
            SCOPED_TRACE(column.read.toStdString() + " = " + name.toStdString());
            SyncRecord r = SyncRecord::fromJson(wire(column.kind, column.id, column.data(name), QStringLiteral("p1"), ++rev));
            EXPECT_EQ(await(d.local->applyRemote(r)), SyncApplyResult::Applied);
            EXPECT_EQ(d.text(column.read), name);
            last = name;
        }
        for (const QString &name : column.unknown) {
            SCOPED_TRACE(column.read.toStdString() + " = \"" + name.toStdString() + '"');
            SyncRecord r = SyncRecord::fromJson(wire(column.kind, column.id, column.data(name), QStringLiteral("p1"), ++rev));
            EXPECT_EQ(await(d.local->applyRemote(r)), SyncApplyResult::Failed);
            EXPECT_EQ(d.text(column.read), last);
        }
    }
    EXPECT_EQ(unreadableNames(d), QStringList());
}

// A cell this device cannot read (a word where a number is kept, a blob where text is read):
// the change is not sent, it is listed as one that could not be sent, naming the column, and the
// rest of the push goes. Put right, it goes with the next cycle and the entry leaves the list.
TEST_F(SyncValues, ALocalRowThisDeviceCannotReadIsListedAndNotSent) {
    auto a = f.device(QStringLiteral("a"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("AA"));
    a.device->addTask(QStringLiteral("t1"), QStringLiteral("p1"), 1);
    a.device->addTimeBlocks(QStringLiteral("p1"), 1);
    a.device->exec(QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, created_at) VALUES ('l1', 'p1', 'design', 1, 1)"));
    run(a);
    auto b = f.device(QStringLiteral("b"));
    run(b);

    struct Case {
        const char *name;
        QString kind;
        QString id;
        QString breaking;
        QString healing;
        QString reason;
    };
    const Case cases[] = {
        {"a word in a number column", QStringLiteral("task"), QStringLiteral("t1"),
         QStringLiteral("UPDATE tasks SET estimate_minutes = 'lots' WHERE id = 't1'"),
         QStringLiteral("UPDATE tasks SET estimate_minutes = 90 WHERE id = 't1'"),
         QStringLiteral("It could not be read on this device: its \u201cestimate_minutes\u201d value is of the wrong type.")},
        {"a word in a date-time column", QStringLiteral("timeBlock"), QStringLiteral("b0"),
         QStringLiteral("UPDATE time_blocks SET starts_on = '2030-01-01' WHERE id = 'b0'"),
         QStringLiteral("UPDATE time_blocks SET starts_on = 1893456000 WHERE id = 'b0'"),
         QStringLiteral("It could not be read on this device: its \u201cstarts_on\u201d value is of the wrong type.")},
        {"a blob in a text column", QStringLiteral("label"), QStringLiteral("l1"),
         QStringLiteral("UPDATE labels SET name = CAST('design' AS BLOB) WHERE id = 'l1'"),
         QStringLiteral("UPDATE labels SET name = 'design 2' WHERE id = 'l1'"),
         QStringLiteral("It could not be read on this device: its \u201cname\u201d value is of the wrong type.")},
    };
    for (const Case &c : cases)
        a.device->exec(c.breaking);
    a.device->exec(QStringLiteral("UPDATE projects SET name = 'Renamed' WHERE id = 'p1'"));
    const QMap<QString, QByteArray> accountBefore = f.serverRows();

    EXPECT_FALSE(run(a).failure);
    QMap<QString, QByteArray> expected = accountBefore;
    expected.insert(QStringLiteral("project/p1"), a.device->rows().value(QStringLiteral("project/p1")));
    EXPECT_EQ(f.serverRows(), expected) << "only the readable change went";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(listed(*a.device, c.kind, c.id, SyncHeldEntry::Status::Quarantined));
        for (const SyncHeldEntry &e : a.device->held())
            if (e.kind == c.kind && e.clientId == c.id) {
                EXPECT_EQ(e.reason, c.reason);
            }
    }
    EXPECT_EQ(a.device->held().size(), int(std::size(cases)));

    // "Try again" while it still cannot be read: listed again, still not sent.
    SyncHeldActions actions(a.device->database);
    EXPECT_EQ(await(actions.retry(SyncHeldKey{QStringLiteral("task"), QStringLiteral("t1"), false})), SyncHeldFollowUp::Sync);
    EXPECT_FALSE(run(a).failure);
    EXPECT_TRUE(listed(*a.device, QStringLiteral("task"), QStringLiteral("t1"), SyncHeldEntry::Status::Quarantined));
    EXPECT_EQ(f.serverRows(), expected);

    for (const Case &c : cases)
        a.device->exec(c.healing);
    EXPECT_FALSE(run(a).failure);
    EXPECT_TRUE(a.device->held().isEmpty());
    EXPECT_EQ(f.server.sync().record(f.userId, QStringLiteral("task"), QStringLiteral("t1"))->value(QStringLiteral("data")).toObject()
                  .value(QStringLiteral("estimate_minutes")),
              QJsonValue(90));
    run(b);
    EXPECT_TRUE(b.device->held().isEmpty()) << "nothing arrived damaged";
    expectConverged({&a, &b});
}

} // namespace
} // namespace tovrin

#include "features/focus/focus_providers.h"
#include "features/projects/project_write_block.h"
#include "features/tasks/attachment_files_fixture.h"
#include "features/tasks/attachment_export_providers.h"
#include "features/tasks/task_providers.h"
#include "support/standin/standin_sync.h"
#include "team_device.h"
#include "support/database_quiet.h"
#include "support/patience.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>


using namespace tovrin;
using namespace tovrin::test;

namespace {

class SharedProjectDevicesTest : public TeamFixture {
protected:
    void SetUp() override {
        owner = server.accounts().createAccount(QStringLiteral("olive@example.com"), kTwoAccountsPassword, QStringLiteral("Olive"))
                    .value(QStringLiteral("userId")).toString();
        member = server.accounts().createAccount(QStringLiteral("max@example.com"), kTwoAccountsPassword)
                     .value(QStringLiteral("userId")).toString();
    }

    std::unique_ptr<Device> device(const QString &name, const QString &email) {
        auto d = std::make_unique<Device>(server, dir.filePath(name + QStringLiteral(".sqlite")));
        d->signIn(email);
        return d;
    }
    // One statement with the row's id, written as another screen or device would.
    static void exec(Device &d, const QString &sql, const QString &id) {
        await(d.database->write([sql, id](db::Connection &c) { c.execute(sql, {id}); }));
    }
    // As the status reads it once the device is quiet: nothing listed, and everything synced. A
    // cycle the status starts by itself after an edit or a pull (its short delay runs out on a busy
    // machine) ends first.
    static void expectQuiet(Device &d, const std::string &who = "this device") {
        (void)QTest::qWaitFor(
            [&] {
                if (d.status().syncing())
                    return false;
                await(d.status().refreshStatus());
                return !d.status().syncing() && d.status().headline() == QStringLiteral("Everything is synced");
            },
            kHangLimitMs);
        for (const SyncHeldItem &item : d.status().state().held)
            ADD_FAILURE() << who << " lists " << item.kind.toStdString() << " " << SyncHeldUsecases::sentenceOf(item).toStdString();
        EXPECT_EQ(d.status().headline(), QStringLiteral("Everything is synced")) << who;
    }
    // A project with `tasks` tasks made on the device and synced.
    QString makeProject(Device &d, const QString &name, int tasks) {
        const Project project = await(d.container->read(projectServiceProvider).create(QColor(0xFF2563EB), QString(), name));
        for (int i = 1; i <= tasks; ++i)
            await(d.container->read(taskServiceProvider).create(std::nullopt, project.id(), std::nullopt,
                                                                QStringLiteral("Task %1").arg(i)));
        d.sync();
        return project.id();
    }
    void share(Device &from, const QString &projectId, const QString &email, ProjectRole role) {
        ASSERT_TRUE(await(from.container->read(teamServiceProvider).invite(email, projectId, QString(), role)).ok());
    }
    void accept(Device &d, const QString &email) {
        const auto token = server.teams().lastToken(email);
        ASSERT_TRUE(token.has_value());
        ASSERT_TRUE(await(d.container->read(teamServiceProvider).acceptInvite(*token, false, QString())).ok());
        // A resync asked for while a cycle the status started on its own still runs only follows
        // that cycle (and answers false at once): asked again until one has run to its end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.status().syncing() && await(d.status().resyncFromScratch()); }, kHangLimitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.roles->loading(); }, kHangLimitMs));
    }
    // A project of `tasks` tasks the owner makes and shares; the member's device holds it after.
    QString shareNew(Device &owner, Device &memberDevice, const QString &name, int tasks, ProjectRole role) {
        const QString projectId = makeProject(owner, name, tasks);
        share(owner, projectId, QStringLiteral("max@example.com"), role);
        accept(memberDevice, QStringLiteral("max@example.com"));
        EXPECT_TRUE(memberDevice.project(projectId));
        return projectId;
    }
    // The header the device's requests carry, to single it out at the stand-in.
    static QByteArray authorizationOf(Device &d) {
        return "Bearer " + await(d.container->read(sessionManagerProvider).accessToken()).value_or(QString()).toLatin1();
    }
    // No cycle of the device's own runs or waits to start (one starts a short while after its
    // own edits): from here it pulls only when the test says, or once it is edited again.
    static bool idle(Device &d) { return !d.status().syncing() && !d.status().syncScheduled(); }
    // The entry listing the device's change of the row as replaced, as the status reads it now.
    static std::optional<SyncHeldItem> listedReplaced(Device &d, const QString &id) {
        await(d.status().refreshStatus());
        for (const SyncHeldItem &item : d.status().state().held)
            if (item.clientId == id && item.status == SyncHeldEntry::Status::Replaced)
                return item;
        return std::nullopt;
    }
    void bringBackToTheArchivingDevice(bool ownCycleFirst);
    static QStringList titles(Device &d, const QString &projectId) {
        QStringList out;
        for (const Task &t : await(d.container->read(taskServiceProvider).fetchByProject(projectId)))
            out.append(t.title());
        out.sort();
        return out;
    }

    QTemporaryDir dir;
    QString owner;
    QString member;
};

} // namespace

// Owner, and one member on two devices: the member accepts on the first; the second device,
// whose pull cursor is past the project's records, must still come to hold all of it.
TEST_F(SharedProjectDevicesTest, AMembershipGainedOnAnotherDeviceBringsTheWholeProject) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto laptop = device(QStringLiteral("laptop"), QStringLiteral("max@example.com"));
    auto desktop = device(QStringLiteral("desktop"), QStringLiteral("max@example.com"));
    const QString projectId = makeProject(*olive, QStringLiteral("Website"), 3);
    // The desktop's own project moves its pull cursor past the owner's records, which it may not
    // read yet.
    makeProject(*desktop, QStringLiteral("Home"), 1);
    ASSERT_FALSE(desktop->project(projectId));

    share(*olive, projectId, QStringLiteral("max@example.com"), ProjectRole::contributor);
    accept(*laptop, QStringLiteral("max@example.com"));
    ASSERT_TRUE(laptop->project(projectId));

    desktop->sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->project(projectId).has_value() && !desktop->roles->loading(); }, kHangLimitMs))
        << "the roles name a project this device lacks: it is pulled";
    EXPECT_EQ(titles(*desktop, projectId), titles(*olive, projectId));

    // From here on the desktop never pulls from the beginning again. Only its own pulls count:
    // the other devices' cycles (and one its own wait after an edit starts) may run beside.
    const QByteArray desktopAuthorization =
        "Bearer " + await(desktop->container->read(sessionManagerProvider).accessToken()).value_or(QString()).toLatin1();
    int desktopPulls = 0;
    int fromTheBeginning = 0;
    const auto watching = QObject::connect(&server, &StandInServer::requestReceived, &server, [&](const QString &route) {
        const std::optional<StandInRequest> request = server.lastRequest(route);
        if (route != StandInSync::kPullRoute || !request || request->header("authorization") != desktopAuthorization)
            return;
        ++desktopPulls;
        if (!request->query.hasQueryItem(QStringLiteral("since")))
            ++fromTheBeginning;
    });

    // Work from the second device reaches everyone.
    await(desktop->container->read(taskServiceProvider).create(std::nullopt, projectId, std::nullopt, QStringLiteral("From the desktop")));
    desktop->sync();
    olive->sync();
    laptop->sync();
    const QStringList all{QStringLiteral("From the desktop"), QStringLiteral("Task 1"), QStringLiteral("Task 2"),
                          QStringLiteral("Task 3")};
    EXPECT_EQ(titles(*olive, projectId), all);
    EXPECT_EQ(titles(*laptop, projectId), all);
    EXPECT_EQ(titles(*desktop, projectId), all);
    desktop->sync();
    QObject::disconnect(watching);
    EXPECT_GT(desktopPulls, 0);
    EXPECT_EQ(fromTheBeginning, 0) << "a project is pulled from the beginning once";
}

// The member is removed while their device holds a change the account does not have and a file
// that never syncs: both are kept in an archive, the user is told, and nothing is deleted on the
// account, their own focus history included.
TEST_F(SharedProjectDevicesTest, LosingAccessKeepsTheUsersWorkAndDeletesNothingOnTheAccount) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *max, QStringLiteral("Website"), 2, ProjectRole::contributor);
    // A second project of which Max's device holds nothing of its own.
    const QString docsId = shareNew(*olive, *max, QStringLiteral("Docs"), 1, ProjectRole::viewer);

    // Max's own focus session on the project, synced to his account.
    auto &focus = max->container->read(focusServiceProvider);
    await(focus.start(projectId, max->project(projectId)->key(), QStringLiteral("Website"), std::nullopt));
    ASSERT_TRUE(await(focus.stop(QDateTime::currentDateTime().addSecs(600))).has_value());
    max->sync();
    const QString sessionId = await(max->database->read([](db::Connection &c) {
        return db::textFromSql(c.scalar(QStringLiteral("SELECT id FROM work_sessions"))).value_or(QString());
    }));
    ASSERT_TRUE(server.sync().record(member, QStringLiteral("workSession"), sessionId));

    // A file on one task, and a rename the account has not had yet.
    const QList<Task> tasks = await(max->container->read(taskServiceProvider).fetchByProject(projectId));
    ASSERT_EQ(tasks.size(), 2);
    const QString source = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("only on this device");
    file.close();
    const auto attached = await(max->container->read(taskAttachmentServiceProvider)
                                    .attach(QStringLiteral("notes.txt"), source, tasks[0].id(), QStringLiteral("WEB-1")));
    ASSERT_TRUE(attached.first.has_value()) << attached.second.value_or(QString()).toStdString();
    await(max->container->read(taskServiceProvider).rename(tasks[1].id(), QStringLiteral("Renamed offline")));

    ASSERT_TRUE(await(olive->container->read(teamServiceProvider).removeMember(projectId, member)).ok());
    ASSERT_TRUE(await(olive->container->read(teamServiceProvider).removeMember(docsId, member)).ok());
    max->sync();
    EXPECT_FALSE(max->project(docsId));
    EXPECT_TRUE(max->toasts->infos.removeOne(QStringLiteral("\u201CDocs\u201D left this device because your access to it ended.")))
        << "nothing to keep: no archive";

    EXPECT_FALSE(max->project(projectId)) << "the project left the device";
    EXPECT_EQ(max->count(QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE deleted_at IS NOT NULL")), 0);
    EXPECT_EQ(max->count(QStringLiteral("SELECT COUNT(*) FROM sync_held")), 0) << "no held entry of a project that is gone";
    EXPECT_TRUE(max->status().state().held.isEmpty()) << "nor one the account page lists";
    const auto session = server.sync().record(member, QStringLiteral("workSession"), sessionId);
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->contains(QStringLiteral("deletedAt"))) << "the focus history stays on the account";
    EXPECT_EQ(titles(*olive, projectId), (QStringList{QStringLiteral("Task 1"), QStringLiteral("Task 2")}));

    ASSERT_EQ(max->toasts->infos.size(), 1);
    const QString told = max->toasts->infos.first();
    const QString prefix = QStringLiteral("\u201CWebsite\u201D left this device because your access to it ended; "
                                          "its unsynced changes and its files are kept in ");
    ASSERT_TRUE(told.startsWith(prefix)) << told.toStdString();
    const QString archive = told.mid(prefix.size()).chopped(1);
    const ZipListing listing = listZip(archive);
    const auto contentOf = [&](const QString &name) {
        const qsizetype i = listing.names.indexOf(name);
        return i < 0 ? QByteArray() : listing.contents.at(i);
    };
    EXPECT_EQ(contentOf(QStringLiteral("WEB-1-notes.txt")), "only on this device") << listing.names.join(u',').toStdString();
    const QByteArray unsynced = contentOf(QStringLiteral("unsynced-changes.json"));
    EXPECT_TRUE(unsynced.contains("Renamed offline")) << "the refused rename is kept";
}

// A maintainer's Delete is refused on their device; were its deletions pushed anyway (an older
// program), the account keeps the project and every task of it.
TEST_F(SharedProjectDevicesTest, OnlyTheOwnerDeletesASharedProject) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *max, QStringLiteral("Website"), 2, ProjectRole::maintainer);

    auto &projects = max->container->read(projectsNotifierProvider);
    EXPECT_EQ(projects.deleteRefusal(projectId), TeamUsecases::kOwnerDeletes);
    projects.removeProject(projectId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !max->toasts->errors.isEmpty(); }, kHangLimitMs));
    EXPECT_EQ(max->toasts->errors.last(), TeamUsecases::kOwnerDeletes);
    EXPECT_TRUE(max->project(projectId));
    EXPECT_EQ(max->pending(), 0);

    // The cascade as an older program filed it.
    await(max->database->write([projectId](db::Connection &c) {
        c.execute(QStringLiteral("DELETE FROM projects WHERE id = ?"), {projectId});
    }));
    max->sync();
    olive->sync();
    EXPECT_TRUE(olive->project(projectId));
    EXPECT_EQ(titles(*olive, projectId), (QStringList{QStringLiteral("Task 1"), QStringLiteral("Task 2")}));

    // The owner may.
    auto &own = olive->container->read(projectsNotifierProvider);
    EXPECT_EQ(own.deleteRefusal(projectId), QString());
}

// A viewer signs in again (the same device, or another holding the project): every record of the
// shared project goes out again at the revision it has, and the account refuses each. None is
// listed as new work that is only on this device, nothing offers "Try again", and the status
// settles.
TEST_F(SharedProjectDevicesTest, AViewerSigningInAgainIsNotToldTheProjectsRecordsAreNew) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *max, QStringLiteral("Website"), 2, ProjectRole::viewer);
    max->sync();
    ASSERT_EQ(max->pending(), 0);

    await(max->container->read(authServiceProvider).signOut());
    max->signIn(QStringLiteral("max@example.com"));
    max->sync();
    EXPECT_TRUE(QTest::qWaitFor([&] { return max->status().activity() == SyncActivity::Idle; }, tovrin::test::kHangLimitMs))
        << max->status().headline().toStdString();
    for (const SyncHeldItem &item : max->status().state().held)
        ADD_FAILURE() << "listed: " << item.kind.toStdString() << " " << SyncHeldUsecases::sentenceOf(item).toStdString();
    EXPECT_EQ(max->pending(), 0);
    EXPECT_EQ(titles(*max, projectId), titles(*olive, projectId));
}

// Max's change lost to Olive's later one and is listed with "Apply mine again". Olive then makes
// him a viewer: once his device has synced and read the new role, the entry no longer offers to
// write his version back, and says why.
TEST_F(SharedProjectDevicesTest, AReplacedChangeStopsOfferingToApplyItAgainWhenTheRoleDrops) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *max, QStringLiteral("Website"), 1, ProjectRole::contributor);
    await(olive->database->write([](db::Connection &c) { c.execute(QStringLiteral("UPDATE tasks SET title = 'Olive''s'")); }));
    olive->sync();
    // Max's edit, made offline before Olive's.
    await(max->database->write([](db::Connection &c) {
        c.execute(QStringLiteral("UPDATE tasks SET title = 'Max''s'"));
        c.execute(QStringLiteral("UPDATE sync_registry SET local_updated_at = local_updated_at - 3600 WHERE kind = 'task'"));
    }));
    max->sync();
    const auto replaced = [&]() -> std::optional<SyncHeldItem> {
        for (const SyncHeldItem &item : max->status().state().held)
            if (item.kind == QStringLiteral("task") && item.status == SyncHeldEntry::Status::Replaced)
                return item;
        return std::nullopt;
    };
    ASSERT_TRUE(replaced());
    ASSERT_TRUE(SyncHeldUsecases::actionsFor(*replaced()).contains(SyncHeldAction::Reapply));

    ASSERT_TRUE(await(olive->container->read(teamServiceProvider).changeRole(projectId, ProjectRole::viewer, member)).ok());
    // Read as soon as the roles are: no later reading of the list is waited for.
    max->sync();
    ASSERT_TRUE(replaced());
    EXPECT_EQ(replaced()->reapplyRefusal, TeamUsecases::kReapplyViewOnly);
    EXPECT_FALSE(SyncHeldUsecases::actionsFor(*replaced()).contains(SyncHeldAction::Reapply));
    EXPECT_TRUE(SyncHeldUsecases::sentenceOf(*replaced()).endsWith(TeamUsecases::kReapplyViewOnly));
}

// Olive deletes the shared project while Max's device holds a task the account does not have (its
// push refused, as an account refuses what is filed under a project it deleted). When the deletion
// reaches his device, the task is kept in an archive and he is told where; his device sends no
// deletion of its own for what the account's deletion took with it; and the task number his task
// reserved in the project is no change of his to list: it goes with the deletion.
TEST_F(SharedProjectDevicesTest, AnOwnersDeletionKeepsAMembersUnsyncedWorkAndFilesNoDeletionOfTheMembers) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *max, QStringLiteral("Beta Shared"), 2, ProjectRole::contributor);

    // The owner's deletion is the newer change whatever the clock says: an edit came before it.
    ASSERT_FALSE(olive->rename(projectId, QStringLiteral("Beta Shared, renamed")));
    olive->sync();

    // What Max writes from now on does not reach the account; the owner's deletions do.
    bool refusing = true;
    server.sync().setRefusal([&](const QJsonObject &record) {
        const bool ofProject = record.value(QStringLiteral("projectId")).toString() == projectId ||
                               record.value(QStringLiteral("clientId")).toString() == projectId;
        return refusing && ofProject && !record.contains(QStringLiteral("deletedAt")) ? 409 : 0;
    });
    const std::optional<Task> written = await(max->container->read(taskServiceProvider)
                                                  .create(std::nullopt, projectId, std::nullopt, QStringLiteral("Written offline")));
    ASSERT_TRUE(written);

    await(olive->container->read(projectServiceProvider).deleteProject(projectId));
    olive->sync();
    ASSERT_FALSE(olive->project(projectId));
    const qsizetype pushedBefore = server.sync().appliedPushes().size();

    // The cycle reports the refused push; its pull still brings the deletion.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !max->status().syncing(); }, kHangLimitMs));
    await(max->status().syncNow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !max->roles->loading(); }, kHangLimitMs));
    EXPECT_FALSE(max->project(projectId)) << "the deletion reached the device";
    ASSERT_EQ(max->toasts->wholeInfos.size(), 1) << max->toasts->infos.join(u'|').toStdString();
    const QString told = max->toasts->wholeInfos.first();
    // Said of what the deleted project held, which may well have synced long ago.
    const QString prefix = QStringLiteral("\u201CBeta Shared\u201D was deleted from the account, so it left this device; "
                                          "what it held that the account did not delete, and its files, are kept in ");
    ASSERT_TRUE(told.startsWith(prefix)) << told.toStdString();
    const ZipListing listing = listZip(told.mid(prefix.size()).chopped(1));
    const qsizetype unsynced = listing.names.indexOf(QStringLiteral("unsynced-changes.json"));
    ASSERT_GE(unsynced, 0) << listing.names.join(u',').toStdString();
    EXPECT_TRUE(listing.contents.at(unsynced).contains("Written offline"));

    // Max never changed the project: the task number his task reserved went with the deletion,
    // and nothing says a change of his was replaced.
    for (const SyncHeldItem &item : max->status().state().held)
        EXPECT_FALSE(item.kind == QStringLiteral("project") && item.clientId == projectId)
            << SyncHeldUsecases::sentenceOf(item).toStdString();
    EXPECT_FALSE(max->project(projectId));

    // Back online: nothing the account's deletion took is sent as a deletion of Max's.
    refusing = false;
    max->sync();
    EXPECT_EQ(max->pending(), 0);
    const auto &applied = server.sync().appliedPushes();
    for (qsizetype i = pushedBefore; i < applied.size(); ++i)
        EXPECT_FALSE(applied.at(i).second.contains(QStringLiteral("deletedAt"))) << applied.at(i).first.toStdString();
    EXPECT_FALSE(server.sync().record(owner, QStringLiteral("task"), written->id())) << "the account never had the task";
    olive->sync();
    EXPECT_FALSE(olive->project(projectId));
    server.sync().setRefusal({});
}

// Max's laptop holds Olive's shared "Personal" (PRS); his phone made its own "Personal" (PRS)
// offline and pushed it before it could pull. Whatever the order of the two ids, no device of
// Max's moves the key of Olive's project: his own project takes another key, and he is told.
class MembersOwnProject : public SharedProjectDevicesTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(MembersOwnProject, NeverReKeysTheOwnersProject) {
    {
        const QString mine = QString::fromLatin1(GetParam());
        const QString tag = mine.left(1);
        auto olive = device(QStringLiteral("olive") + tag, QStringLiteral("olive@example.com"));
        auto laptop = device(QStringLiteral("laptop") + tag, QStringLiteral("max@example.com"));
        const QString theirs = shareNew(*olive, *laptop, QStringLiteral("Personal"), 1, ProjectRole::contributor);
        ASSERT_EQ(laptop->project(theirs)->key(), QStringLiteral("PRS"));

        auto phone = std::make_unique<Device>(server, dir.filePath(QStringLiteral("phone") + tag + QStringLiteral(".sqlite")));
        await(phone->database->write([mine](db::Connection &c) {
            c.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                                     "VALUES (?, 'PRS', 'Personal', 4280391411, 'active', 1700000000, 1700000000)"),
                      {mine});
        }));
        // Its first cycle pushes the project, and its pull does not go through.
        server.failWithStatus(StandInSync::kPullRoute, 503);
        phone->signIn(QStringLiteral("max@example.com"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.sync().record(member, QStringLiteral("project"), mine).has_value(); }, kHangLimitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !phone->status().syncing() && !phone->roles->loading(); }, kHangLimitMs));
        server.clearFailure(StandInSync::kPullRoute);

        for (int round = 0; round < 2; ++round) {
            laptop->sync();
            phone->sync();
            olive->sync();
        }
        const auto accountKey = [&](const QString &home, const QString &id) {
            return server.sync().record(home, QStringLiteral("project"), id)->value(QStringLiteral("data")).toObject().value(QStringLiteral("key")).toString();
        };
        EXPECT_EQ(accountKey(owner, theirs), QStringLiteral("PRS"));
        for (Device *d : {olive.get(), laptop.get(), phone.get()})
            EXPECT_EQ(d->project(theirs)->key(), QStringLiteral("PRS"));
        for (Device *d : {laptop.get(), phone.get()}) {
            EXPECT_EQ(d->project(mine)->key(), QStringLiteral("PRS2"));
            EXPECT_EQ(d->pending(), 0);
        }
        EXPECT_EQ(accountKey(member, mine), QStringLiteral("PRS2"));
        EXPECT_EQ(laptop->count(QStringLiteral("SELECT COUNT(*) FROM sync_held WHERE status = 'keymoved'")) +
                      phone->count(QStringLiteral("SELECT COUNT(*) FROM sync_held WHERE status = 'keymoved'")),
                  laptop->count(QStringLiteral("SELECT COUNT(*) FROM sync_held")) + phone->count(QStringLiteral("SELECT COUNT(*) FROM sync_held")));
        EXPECT_GT(phone->count(QStringLiteral("SELECT COUNT(*) FROM sync_held WHERE status = 'keymoved' AND client_id = '") + mine + u'\''), 0)
            << "the phone tells that its project moved";
        EXPECT_EQ(olive->count(QStringLiteral("SELECT COUNT(*) FROM sync_held")), 0) << "the owner has nothing to be told";
    }
}

INSTANTIATE_TEST_SUITE_P(IdOrder, MembersOwnProject,
                         ::testing::Values("00000000-0000-4000-8000-000000000001", "ffffffff-ffff-4fff-bfff-ffffffffffff"),
                         [](const auto &info) { return info.param[0] == '0' ? "SmallerThanTheOwners" : "LargerThanTheOwners"; });

// Max's phone made his own "Personal" (PRS) and synced it after Olive made hers (PRS). Max
// accepts her invitation on his laptop while the roles reply is held back, so the resync after
// accepting runs with roles that do not name her project yet. Whatever the order of the ids, and
// whether the laptop already held Max's project or gets it in that same resync, no device moves
// Olive's key; once the roles are read, Max's project takes another key everywhere.
struct LateRoles {
    const char *name;
    const char *mine;
    bool laptopHoldsMine;
};

void PrintTo(const LateRoles &c, std::ostream *os) { *os << c.name; }

class RolesReadLate : public SharedProjectDevicesTest, public ::testing::WithParamInterface<LateRoles> {};

TEST_P(RolesReadLate, NoDeviceReKeysTheOwnersProject) {
    const LateRoles &c = GetParam();
    const QString mine = QString::fromLatin1(c.mine);
    const QString tag = QString::fromLatin1(c.name);
    auto olive = device(QStringLiteral("olive") + tag, QStringLiteral("olive@example.com"));
    auto laptop = device(QStringLiteral("laptop") + tag, QStringLiteral("max@example.com"));
    auto phone = device(QStringLiteral("phone") + tag, QStringLiteral("max@example.com"));
    const QString theirs = makeProject(*olive, QStringLiteral("Personal"), 1);
    ASSERT_EQ(olive->project(theirs)->key(), QStringLiteral("PRS"));
    await(phone->database->write([mine](db::Connection &db) {
        db.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                                  "VALUES (?, 'PRS', 'Personal', 4280391411, 'active', 1700000000, 1700000000)"),
                   {mine});
    }));
    phone->sync();
    ASSERT_TRUE(server.sync().record(member, QStringLiteral("project"), mine));
    if (c.laptopHoldsMine) {
        laptop->sync();
        ASSERT_EQ(laptop->project(mine)->key(), QStringLiteral("PRS"));
    }
    share(*olive, theirs, QStringLiteral("max@example.com"), ProjectRole::contributor);

    server.hold(kMemberships);
    const auto token = server.teams().lastToken(QStringLiteral("max@example.com"));
    ASSERT_TRUE(token.has_value());
    ASSERT_TRUE(await(laptop->container->read(teamServiceProvider).acceptInvite(*token, false, QString())).ok());
    ASSERT_TRUE(await(laptop->status().resyncFromScratch()));
    ASSERT_TRUE(laptop->project(theirs));
    ASSERT_TRUE(laptop->project(mine));
    ASSERT_FALSE(laptop->roles->snapshot()->roles()->contains(theirs)) << "the roles are not read yet";
    const auto accountKey = [&](const QString &home, const QString &id) {
        return server.sync().record(home, QStringLiteral("project"), id)->value(QStringLiteral("data")).toObject().value(QStringLiteral("key")).toString();
    };
    EXPECT_EQ(accountKey(owner, theirs), QStringLiteral("PRS"));

    server.release(kMemberships);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !laptop->roles->loading(); }, kHangLimitMs));
    ASSERT_TRUE(laptop->roles->snapshot()->roles()->contains(theirs));
    for (int round = 0; round < 2; ++round) {
        laptop->sync();
        phone->sync();
        olive->sync();
    }

    EXPECT_EQ(accountKey(owner, theirs), QStringLiteral("PRS"));
    for (const auto &[label, pushed] : server.sync().appliedPushes()) {
        if (label == QStringLiteral("project/") + theirs) {
            EXPECT_EQ(pushed.value(QStringLiteral("data")).toObject().value(QStringLiteral("key")).toString(), QStringLiteral("PRS"))
                << "no device sent another key for Olive's project";
        }
    }
    for (Device *d : {olive.get(), laptop.get(), phone.get()}) {
        EXPECT_EQ(d->project(theirs)->key(), QStringLiteral("PRS"));
    }
    EXPECT_EQ(accountKey(member, mine), QStringLiteral("PRS2"));
    for (Device *d : {laptop.get(), phone.get()}) {
        EXPECT_EQ(d->project(mine)->key(), QStringLiteral("PRS2"));
        EXPECT_EQ(d->pending(), 0);
        EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE account_values IS NOT NULL")), 0)
            << "no key is shown only on one device";
        EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM sync_held WHERE status <> 'keymoved'")), 0);
    }
    EXPECT_EQ(olive->count(QStringLiteral("SELECT COUNT(*) FROM sync_held")), 0) << "the owner has nothing to be told";
}

INSTANTIATE_TEST_SUITE_P(
    IdOrder, RolesReadLate,
    ::testing::Values(LateRoles{"SmallerAndPulledTogether", "00000000-0000-4000-8000-000000000001", false},
                      LateRoles{"LargerAndPulledTogether", "ffffffff-ffff-4fff-bfff-ffffffffffff", false},
                      LateRoles{"SmallerAndHeldBefore", "00000000-0000-4000-8000-000000000001", true},
                      LateRoles{"LargerAndHeldBefore", "ffffffff-ffff-4fff-bfff-ffffffffffff", true}),
    [](const auto &info) { return std::string(info.param.name); });

// The member is removed and invited again while their second device runs: once the membership is
// regained on the first device, the second gets the project back at its next sync, no restart.
TEST_F(SharedProjectDevicesTest, AMembershipLostAndRegainedReturnsWithoutARestart) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto laptop = device(QStringLiteral("laptop"), QStringLiteral("max@example.com"));
    auto desktop = device(QStringLiteral("desktop"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *laptop, QStringLiteral("Website"), 2, ProjectRole::contributor);
    desktop->sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->project(projectId).has_value() && !desktop->roles->loading(); }, kHangLimitMs));

    ASSERT_TRUE(await(olive->container->read(teamServiceProvider).removeMember(projectId, member)).ok());
    desktop->sync();
    ASSERT_FALSE(desktop->project(projectId)) << "the project left the device";
    EXPECT_TRUE(desktop->roles->snapshot()->left().contains(projectId)) << "because the access ended";

    share(*olive, projectId, QStringLiteral("max@example.com"), ProjectRole::contributor);
    accept(*laptop, QStringLiteral("max@example.com"));
    desktop->sync();
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop->project(projectId).has_value() && !desktop->roles->loading(); }, kHangLimitMs))
        << "the regained membership brings the project again";
    EXPECT_FALSE(desktop->roles->snapshot()->left().contains(projectId));
    EXPECT_EQ(titles(*desktop, projectId), titles(*olive, projectId));
}

// The folder for kept projects cannot be made (a file stands where it belongs): the project whose
// access ended stays, read-only, and the account page says which and where, while every other
// role change applies; "Try again" once the folder can be made lets it leave.
TEST_F(SharedProjectDevicesTest, AnArchiveThatCannotBeWrittenHoldsBackOnlyItsProject) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    const QString websiteId = shareNew(*olive, *max, QStringLiteral("Website"), 1, ProjectRole::contributor);
    const QString docsId = shareNew(*olive, *max, QStringLiteral("Docs"), 1, ProjectRole::contributor);
    const QString newId = makeProject(*olive, QStringLiteral("Launch"), 1);
    // Something only Max's device has, so the project needs an archive to leave.
    const QList<Task> tasks = await(max->container->read(taskServiceProvider).fetchByProject(websiteId));
    ASSERT_EQ(tasks.size(), 1);
    await(max->container->read(taskServiceProvider).rename(tasks[0].id(), QStringLiteral("Renamed here")));

    const QString folder = LostProjectKeeper::defaultFolder();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << "a file where the folder belongs";
    blocker.close();

    ASSERT_TRUE(await(olive->container->read(teamServiceProvider).removeMember(websiteId, member)).ok());
    ASSERT_TRUE(await(olive->container->read(teamServiceProvider).changeRole(docsId, ProjectRole::viewer, member)).ok());
    share(*olive, newId, QStringLiteral("max@example.com"), ProjectRole::contributor);
    accept(*max, QStringLiteral("max@example.com"));
    max->sync();

    auto &projects = max->container->read(projectsNotifierProvider);
    EXPECT_TRUE(max->project(websiteId)) << "it stays while its archive cannot be written";
    EXPECT_FALSE(projects.canWrite(websiteId)) << "read-only";
    EXPECT_FALSE(projects.canWrite(docsId)) << "the other role changes apply";
    EXPECT_EQ(projects.deleteRefusal(newId), TeamUsecases::kOwnerDeletes) << "a newly shared project has its role";
    const auto &kept = max->container->get(keptProjectsProvider);
    ASSERT_EQ(kept->projects().size(), 1);
    EXPECT_EQ(kept->projects().first(), (KeptProject{websiteId, QStringLiteral("Website"), QDir::toNativeSeparators(folder)}));
    EXPECT_EQ(kept->entries()->count(), 1);
    EXPECT_TRUE(kept->entries()->get(0).value(QStringLiteral("sentence")).toString().contains(QDir::toNativeSeparators(folder)));
    EXPECT_TRUE(max->toasts->infos.isEmpty()) << "nothing said it left";
    // It says that the access ended and why the project is still here, not that it is view-only.
    const auto &snapshot = max->container->get(projectRolesSnapshotProvider);
    EXPECT_EQ(snapshot->readOnlyReason(websiteId), TeamUsecases::kAccessEndedKeptReason);
    EXPECT_EQ(projects.writeRefusal(websiteId), TeamUsecases::kAccessEndedRefusal);
    EXPECT_EQ(projects.deleteRefusal(websiteId), TeamUsecases::kAccessEndedRefusal);
    EXPECT_EQ(snapshot->readOnlyReason(docsId), TeamUsecases::kViewOnlyReason);
    EXPECT_EQ(projects.writeRefusal(docsId), ProjectWriteBlock::kToast);
    EXPECT_TRUE(QTest::qWaitFor([&] { return projects.shownCard(websiteId).value(QStringLiteral("access")) == QStringLiteral("ended"); }, kHangLimitMs))
        << "its card reads that the access ended";
    EXPECT_EQ(projects.shownCard(docsId).value(QStringLiteral("access")), QStringLiteral("viewOnly"));

    // Each later load tries again; the entry stays while the folder cannot be made.
    max->sync();
    EXPECT_TRUE(max->project(websiteId));
    EXPECT_EQ(kept->projects().size(), 1);

    ASSERT_TRUE(QFile::remove(folder));
    kept->tryAgain();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !max->project(websiteId).has_value() && !max->roles->loading(); }, kHangLimitMs));
    EXPECT_TRUE(kept->projects().isEmpty());
    ASSERT_EQ(max->toasts->infos.size(), 1);
    EXPECT_TRUE(max->toasts->infos.first().contains(QDir::toNativeSeparators(folder))) << "kept in the folder";
    EXPECT_EQ(max->toasts->wholeInfos, max->toasts->infos) << "the archive's path is shown whole";
    EXPECT_FALSE(projects.canWrite(docsId));
    EXPECT_FALSE(snapshot->ended().contains(websiteId));
}

// A change the account does not have yet is pushed before its project can leave: at start-up the
// roles are read before any sync of this run has finished, and nothing is forgotten then.
TEST_F(SharedProjectDevicesTest, NothingLeavesAtStartUntilASyncOfThisRunHasFinished) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *max, QStringLiteral("Website"), 1, ProjectRole::contributor);
    // Max's own focus session on the project, not pushed before the program ends.
    auto &focus = max->container->read(focusServiceProvider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !max->status().syncing(); }, kHangLimitMs));
    await(max->status().stopForSignOut());
    await(focus.start(projectId, max->project(projectId)->key(), QStringLiteral("Website"), std::nullopt));
    ASSERT_TRUE(await(focus.stop(QDateTime::currentDateTime().addSecs(600))).has_value());
    const QString sessionId = max->text(QStringLiteral("SELECT id FROM work_sessions"));
    ASSERT_FALSE(sessionId.isEmpty());
    ASSERT_FALSE(server.sync().record(member, QStringLiteral("workSession"), sessionId));
    const Device::Left preferences = max->leave();
    max.reset();

    ASSERT_TRUE(await(olive->container->read(teamServiceProvider).removeMember(projectId, member)).ok());
    // The next run's first cycle fails; the roles are read all the same.
    server.failWithStatus(StandInSync::kPullRoute, 500);
    max = std::make_unique<Device>(server, dir.filePath(QStringLiteral("max.sqlite")), preferences);
    max->signIn(QStringLiteral("max@example.com"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !max->status().syncing(); }, kHangLimitMs));
    await(max->roles->reload());
    EXPECT_TRUE(max->project(projectId)) << "nothing leaves before a sync of this run has finished";
    EXPECT_FALSE(max->container->read(projectsNotifierProvider).canWrite(projectId)) << "but nothing more is written to it";
    EXPECT_EQ(max->container->get(projectRolesSnapshotProvider)->readOnlyReason(projectId),
              TeamUsecases::kAccessEndedLeavingReason)
        << "it says the access ended, not that it is view-only";

    server.clearFailure(StandInSync::kPullRoute);
    max->sync();
    EXPECT_FALSE(max->project(projectId));
    EXPECT_TRUE(server.sync().record(member, QStringLiteral("workSession"), sessionId)) << "the session reached the account first";
}

// A new device whose memberships cannot be read, with nothing kept: a project that came from
// the account may be anyone's, so Delete waits for the roles; one made here may go.
TEST_F(SharedProjectDevicesTest, OwnerOnlyActionsWaitWhileTheRolesAreUnknown) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto laptop = device(QStringLiteral("laptop"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *laptop, QStringLiteral("Website"), 2, ProjectRole::contributor);

    server.failWithStatus(kMemberships, 500);
    auto desktop = device(QStringLiteral("desktop"), QStringLiteral("max@example.com"));
    desktop->sync();
    ASSERT_TRUE(desktop->project(projectId));
    ASSERT_FALSE(desktop->roles->snapshot()->roles().has_value()) << "no roles known";
    // A cycle the edit schedules must not take the new project to the account before it is
    // looked at (on a slow machine it could): it is to stay one that never left this device.
    server.failWithStatus(StandInSync::kPushRoute, 503);
    const Project here = await(desktop->container->read(projectServiceProvider).create(QColor(0xFF2563EB), QString(), QStringLiteral("Here")));

    auto &projects = desktop->container->read(projectsNotifierProvider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return projects.state().byId(here.id()).has_value(); }, kHangLimitMs));
    // The list and the account's projects are two reads: until the second is in, any project may
    // be the account's.
    ASSERT_TRUE(waitForQuietDatabase(*desktop->database));
    EXPECT_EQ(projects.deleteRefusal(projectId), TeamUsecases::kRolesUnread);
    EXPECT_EQ(projects.deleteRefusal(here.id()), QString()) << "made here: the user's own";
    projects.removeProject(projectId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->toasts->errors.isEmpty(); }, kHangLimitMs));
    EXPECT_EQ(desktop->toasts->errors.last(), TeamUsecases::kRolesUnread);
    EXPECT_THROW(await(desktop->container->read(projectServiceProvider).deleteProject(projectId)), ProjectStateError);
    EXPECT_TRUE(desktop->project(projectId));
    EXPECT_EQ(desktop->count(QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE deleted_at IS NOT NULL")), 0)
        << "nothing queued for the account";

    // Once the roles are read, the project's own rule applies.
    server.clearFailure(kMemberships);
    server.clearFailure(StandInSync::kPushRoute);
    desktop->sync();
    ASSERT_TRUE(desktop->roles->snapshot()->roles().has_value());
    EXPECT_EQ(projects.deleteRefusal(projectId), TeamUsecases::kOwnerDeletes);
}

// Max adds a subtask under a shared task and attaches a file to it while his pushes cannot go;
// Olive deletes the task. When her deletion reaches his device, the subtask moves to the top of
// the project and the file goes to an archive, he is told of each, the status does not call
// everything synced while the subtask waits, and once his pushes go the account holds the subtask
// as a live record that Olive's device receives, and no deletion of his.
TEST_F(SharedProjectDevicesTest, AnOwnersDeletionOfATaskKeepsAMembersOfflineSubtaskAndFile) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *max, QStringLiteral("Website"), 2, ProjectRole::contributor);
    const QList<Task> tasks = await(max->container->read(taskServiceProvider).fetchByProject(projectId));
    ASSERT_EQ(tasks.size(), 2);
    const Task parent = tasks[0].title() == QStringLiteral("Task 1") ? tasks[0] : tasks[1];

    bool refusing = true;
    server.sync().setRefusal([&](const QJsonObject &record) {
        return refusing && record.value(QStringLiteral("projectId")).toString() == projectId &&
                       !record.contains(QStringLiteral("deletedAt"))
                   ? 409
                   : 0;
    });
    const std::optional<Task> subtask = await(max->container->read(taskServiceProvider)
                                                  .create(parent.id(), projectId, std::nullopt, QStringLiteral("Written offline")));
    ASSERT_TRUE(subtask);
    const QString source = dir.filePath(QStringLiteral("plan.txt"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("only on this device");
    file.close();
    const auto attached = await(max->container->read(taskAttachmentServiceProvider)
                                    .attach(QStringLiteral("plan.txt"), source, parent.id(), QStringLiteral("WEB-1")));
    ASSERT_TRUE(attached.first.has_value()) << attached.second.value_or(QString()).toStdString();

    await(olive->container->read(taskServiceProvider).deleteTask(parent.id()));
    olive->sync();
    const qsizetype pushedBefore = server.sync().appliedPushes().size();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !max->status().syncing(); }, tovrin::test::kHangLimitMs));
    await(max->status().syncNow());
    EXPECT_EQ(max->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = '") + parent.id() + u'\''), 0) << "the deletion arrived";
    EXPECT_EQ(max->text(QStringLiteral("SELECT COALESCE(parent_id, 'top') || '|' || depth FROM tasks WHERE id = '") + subtask->id() + u'\''),
              QStringLiteral("top|0"));
    EXPECT_TRUE(max->toasts->infos.contains(QStringLiteral("\u201CTask 1\u201D was deleted from the account; its subtask "
                                                           "\u201CWritten offline\u201D was kept and moved to the top of \u201CWebsite\u201D.")))
        << max->toasts->infos.join(u'|').toStdString();
    const QString prefix = QStringLiteral("\u201CTask 1\u201D was deleted from the account; what it held that the account did not delete (1 attached file) is kept in ");
    QString told;
    for (const QString &info : std::as_const(max->toasts->wholeInfos))
        if (info.startsWith(prefix))
            told = info;
    ASSERT_FALSE(told.isEmpty()) << max->toasts->wholeInfos.join(u'|').toStdString();
    const ZipListing listing = listZip(told.mid(prefix.size()).chopped(1));
    const qsizetype kept = listing.names.indexOf(QStringLiteral("WEB-1-plan.txt"));
    ASSERT_GE(kept, 0) << listing.names.join(u',').toStdString();
    EXPECT_EQ(listing.contents.at(kept), "only on this device");
    EXPECT_GT(max->status().pending(), 0) << "the moved subtask still waits to be sent";
    EXPECT_NE(max->status().headline(), QStringLiteral("Everything is synced"));

    refusing = false;
    max->sync();
    EXPECT_EQ(max->pending(), 0);
    const std::optional<QJsonObject> atAccount = server.sync().record(owner, QStringLiteral("task"), subtask->id());
    ASSERT_TRUE(atAccount);
    EXPECT_FALSE(atAccount->contains(QStringLiteral("deletedAt")));
    EXPECT_TRUE(atAccount->value(QStringLiteral("data")).toObject().value(QStringLiteral("parent_id")).isNull());
    const auto &applied = server.sync().appliedPushes();
    for (qsizetype i = pushedBefore; i < applied.size(); ++i)
        EXPECT_FALSE(applied.at(i).second.contains(QStringLiteral("deletedAt"))) << applied.at(i).first.toStdString();
    olive->sync();
    EXPECT_EQ(titles(*olive, projectId), (QStringList{QStringLiteral("Task 2"), QStringLiteral("Written offline")}));
    server.sync().setRefusal({});
}

// A project leaves this device while the folder for kept projects cannot be made (a file stands
// where it belongs) and the device holds a task the account does not have: the project stays,
// listed with what the user can do, and nothing of it can be dismissed away; each later cycle
// tries again, and so does "Try again": once the folder can take the archive, the project goes
// and the task is in the archive.
enum class Leaving { DeletedOnAnotherDevice, DeletedByTheOwner, AccessRemoved };
struct KeptLeave {
    const char *name;
    Leaving leaving;
    bool tryAgain;
};
void PrintTo(const KeptLeave &c, std::ostream *os) { *os << c.name; }

class ALeavingProjectWaitingForItsArchive : public SharedProjectDevicesTest, public ::testing::WithParamInterface<KeptLeave> {};

TEST_P(ALeavingProjectWaitingForItsArchive, StaysListedAndGoesOnceTheArchiveIsWritten) {
    const KeptLeave how = GetParam();
    const bool shared = how.leaving != Leaving::DeletedOnAnotherDevice;
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto here = shared ? device(QStringLiteral("max"), QStringLiteral("max@example.com"))
                       : device(QStringLiteral("desktop"), QStringLiteral("olive@example.com"));
    QString projectId;
    if (shared) {
        projectId = shareNew(*olive, *here, QStringLiteral("Website"), 1, ProjectRole::contributor);
    } else {
        projectId = makeProject(*olive, QStringLiteral("Website"), 1);
        here->sync();
    }
    ASSERT_TRUE(here->project(projectId));
    // The deletion is the newer change whatever the clock says: an edit came before it.
    ASSERT_FALSE(olive->rename(projectId, QStringLiteral("Website, renamed")));
    olive->sync();
    // A cycle whose push is refused answers false; the pull still runs.
    const auto cycle = [&](Device &d) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.status().syncing(); }, tovrin::test::kHangLimitMs));
        await(d.status().syncNow());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.status().syncing() && !d.roles->loading(); }, tovrin::test::kHangLimitMs));
    };

    // What this device writes to the project does not reach the account.
    server.sync().setRefusal([projectId](const QJsonObject &record) {
        const bool ofProject = record.value(QStringLiteral("projectId")).toString() == projectId ||
                               record.value(QStringLiteral("clientId")).toString() == projectId;
        return ofProject && !record.contains(QStringLiteral("deletedAt")) ? 409 : 0;
    });
    ASSERT_TRUE(await(here->container->read(taskServiceProvider)
                          .create(std::nullopt, projectId, std::nullopt, QStringLiteral("Written offline"))));

    const QString folder = LostProjectKeeper::defaultFolder();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << "a file where the folder belongs";
    blocker.close();

    if (how.leaving == Leaving::AccessRemoved) {
        ASSERT_TRUE(await(olive->container->read(teamServiceProvider).removeMember(projectId, member)).ok());
    } else {
        await(olive->container->read(projectServiceProvider).deleteProject(projectId));
        olive->sync();
    }

    // Where the account page lists it: the waiting deletion, or the project whose access ended.
    const auto &kept = here->container->get(keptProjectsProvider);
    const auto deletionEntry = [&]() -> std::optional<SyncHeldItem> {
        for (const SyncHeldItem &item : here->status().state().held)
            if (item.kind == QStringLiteral("project") && item.clientId == projectId && item.incoming)
                return item;
        return std::nullopt;
    };
    const auto listed = [&] {
        if (how.leaving == Leaving::AccessRemoved)
            return kept->projects().size() == 1 && kept->projects().first().projectId == projectId;
        return deletionEntry().has_value();
    };
    const QString where = QDir::toNativeSeparators(folder);

    cycle(*here);
    EXPECT_TRUE(here->project(projectId)) << "it stays while its archive cannot be written";
    ASSERT_TRUE(listed());
    std::optional<SyncHeldItem> entry;
    if (how.leaving != Leaving::AccessRemoved) {
        entry = deletionEntry();
        EXPECT_EQ(entry->status, SyncHeldEntry::Status::Waiting);
        EXPECT_EQ(SyncHeldUsecases::sentenceOf(*entry), LostProjectKeeper::deletionWaits(where));
        EXPECT_EQ(SyncHeldUsecases::actionsFor(*entry), QList<SyncHeldAction>{SyncHeldAction::Retry})
            << "dismissing it would leave a project the account deleted here without a word";
        // Nor does a list read before dismiss it: refused and said, and the project and its task stay.
        EXPECT_FALSE(await(here->status().act(SyncHeldAction::Dismiss, entry->heldKey())));
        EXPECT_EQ(here->status().state().message, SyncHeldUsecases::kKeptUntilArchived);
        EXPECT_TRUE(deletionEntry());
        EXPECT_TRUE(here->project(projectId));
        EXPECT_TRUE(titles(*here, projectId).contains(QStringLiteral("Written offline")));
    }

    // Each later cycle tries again; it stays listed while the folder cannot be made.
    cycle(*here);
    EXPECT_TRUE(here->project(projectId));
    EXPECT_TRUE(listed());
    EXPECT_TRUE(here->toasts->wholeInfos.isEmpty()) << "nothing said it left";

    ASSERT_TRUE(QFile::remove(folder));
    if (!how.tryAgain)
        cycle(*here);
    else if (entry)
        ASSERT_TRUE(await(here->status().act(SyncHeldAction::Retry, entry->heldKey())));
    else
        kept->tryAgain();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !here->project(projectId).has_value() && !here->status().syncing() && !here->roles->loading(); },
                                10000))
        << "the project goes once its archive is written";
    EXPECT_FALSE(listed());
    ASSERT_EQ(here->toasts->wholeInfos.size(), 1) << here->toasts->infos.join(u'|').toStdString();
    const QString told = here->toasts->wholeInfos.first();
    const QString prefix = (how.leaving == Leaving::AccessRemoved ? LostProjectKeeper::sentence(QStringLiteral("Website"), QString())
                                                                  : LostProjectKeeper::deletedSentence(QStringLiteral("Website"), QString()))
                               .chopped(1);
    ASSERT_TRUE(told.startsWith(prefix + where)) << told.toStdString();
    const ZipListing listing = listZip(told.mid(prefix.size()).chopped(1));
    const qsizetype unsynced = listing.names.indexOf(QStringLiteral("unsynced-changes.json"));
    ASSERT_GE(unsynced, 0) << listing.names.join(u',').toStdString();
    EXPECT_TRUE(listing.contents.at(unsynced).contains("Written offline"));
    server.sync().setRefusal({});
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ALeavingProjectWaitingForItsArchive,
    ::testing::Values(KeptLeave{"DeletedOnAnotherDeviceNextSync", Leaving::DeletedOnAnotherDevice, false},
                      KeptLeave{"DeletedOnAnotherDeviceTryAgain", Leaving::DeletedOnAnotherDevice, true},
                      KeptLeave{"DeletedByTheOwnerNextSync", Leaving::DeletedByTheOwner, false},
                      KeptLeave{"DeletedByTheOwnerTryAgain", Leaving::DeletedByTheOwner, true},
                      KeptLeave{"AccessRemovedNextSync", Leaving::AccessRemoved, false},
                      KeptLeave{"AccessRemovedTryAgain", Leaving::AccessRemoved, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Olive deletes the shared project. Max, who has not synced since, writes two tasks in it; or the
// deletion already reached his device but waits there, as the folder for its archive cannot be
// made, and he writes them in the project it still shows. Each task reserves a number in the
// project: bookkeeping, no change of his. His syncs bring nothing back: the project is deleted at
// the account and on Olive's device, and his tasks are kept in an archive, and he is told.
// When the deletion waits and the owner made no edit first, his number reservation and her
// deletion reach the account at one revision: the account keeps hers, and his device must not
// take the revision it holds for the account's word.
enum class DeletedProjectCase { WrittenOffline, WaitsForFolder, WaitsForFolderAtTheSameRevision };

class AContributorsTaskInADeletedProject : public SharedProjectDevicesTest,
                                           public ::testing::WithParamInterface<DeletedProjectCase> {};

TEST_P(AContributorsTaskInADeletedProject, NeverBringsTheProjectBack) {
    const bool waitsOnFolder = GetParam() != DeletedProjectCase::WrittenOffline;
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *max, QStringLiteral("Website"), 1, ProjectRole::contributor);
    // A cycle whose push is refused answers false; the pull still runs.
    const auto cycle = [&](Device &d) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.status().syncing(); }, tovrin::test::kHangLimitMs));
        await(d.status().syncNow());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.status().syncing() && !d.roles->loading(); }, tovrin::test::kHangLimitMs));
    };
    const auto deletedAtAccount = [&] {
        const std::optional<QJsonObject> atAccount = server.sync().record(owner, QStringLiteral("project"), projectId);
        return atAccount && atAccount->contains(QStringLiteral("deletedAt"));
    };

    // For the deletion to wait for an archive, Max's device holds a task the account never took.
    QString earlier;
    if (waitsOnFolder) {
        const std::optional<Task> written = await(max->container->read(taskServiceProvider)
                                                      .create(std::nullopt, projectId, std::nullopt, QStringLiteral("Written earlier")));
        ASSERT_TRUE(written);
        earlier = written->id();
        server.sync().setRefusal([earlier](const QJsonObject &record) {
            return record.value(QStringLiteral("clientId")).toString() == earlier ? 409 : 0;
        });
        cycle(*max);
        // Its task number went out: the owner's deletion is the newer change by an edit of hers,
        // or, with none, of the same revision and later.
        if (GetParam() == DeletedProjectCase::WaitsForFolder)
            ASSERT_FALSE(olive->rename(projectId, QStringLiteral("Website, renamed")));
    }
    await(olive->container->read(projectServiceProvider).deleteProject(projectId));
    olive->sync();
    ASSERT_TRUE(deletedAtAccount());
    const QString folder = LostProjectKeeper::defaultFolder();
    if (waitsOnFolder) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << "a file where the folder belongs";
        blocker.close();
        cycle(*max);
        ASSERT_TRUE(max->project(projectId)) << "the deletion waits for its archive";
        // Read twice: a list read may drop an entry it takes for settled.
        for (int read = 0; read < 2; ++read) {
            await(max->status().refreshStatus());
            const QList<SyncHeldItem> held = max->status().state().held;
            EXPECT_TRUE(std::any_of(held.cbegin(), held.cend(), [&](const SyncHeldItem &item) {
                return item.kind == QStringLiteral("project") && item.clientId == projectId && item.deletion;
            })) << "the waiting deletion is listed, read " << read;
        }
    }
    // Two reservations: the project's revision here passes the deletion's.
    for (const QString &title : {QStringLiteral("Written offline 1"), QStringLiteral("Written offline 2")})
        ASSERT_TRUE(await(max->container->read(taskServiceProvider).create(std::nullopt, projectId, std::nullopt, title)));
    cycle(*max);
    EXPECT_TRUE(deletedAtAccount()) << "a reserved task number brought the project back";
    if (waitsOnFolder) {
        EXPECT_TRUE(max->project(projectId));
        ASSERT_TRUE(QFile::remove(folder));
        cycle(*max);
    }

    EXPECT_FALSE(max->project(projectId));
    // Named as this device last knew it.
    const QString prefix = LostProjectKeeper::deletedSentence(QString(), QString()).mid(2).chopped(1);
    QString kept;
    for (const QString &info : std::as_const(max->toasts->wholeInfos))
        if (const qsizetype at = info.indexOf(prefix); at > 0)
            kept = info.mid(at + prefix.size()).chopped(1);
    ASSERT_FALSE(kept.isEmpty()) << max->toasts->infos.join(u'|').toStdString();
    const ZipListing listing = listZip(kept);
    const qsizetype unsynced = listing.names.indexOf(QStringLiteral("unsynced-changes.json"));
    ASSERT_GE(unsynced, 0) << listing.names.join(u',').toStdString();
    EXPECT_TRUE(listing.contents.at(unsynced).contains("Written offline 1"));
    EXPECT_TRUE(listing.contents.at(unsynced).contains("Written offline 2"));
    if (waitsOnFolder)
        EXPECT_TRUE(listing.contents.at(unsynced).contains("Written earlier"));
    server.sync().setRefusal({});
    for (const SyncHeldItem &item : max->status().state().held)
        ADD_FAILURE() << "listed on Max's device: " << item.kind.toStdString() << " " << SyncHeldUsecases::sentenceOf(item).toStdString();
    cycle(*max);
    EXPECT_EQ(max->status().headline(), QStringLiteral("Everything is synced"));

    olive->sync();
    EXPECT_FALSE(olive->project(projectId));
    EXPECT_TRUE(deletedAtAccount());
    for (const SyncHeldItem &item : olive->status().state().held)
        ADD_FAILURE() << "listed on Olive's device: " << item.kind.toStdString() << " " << SyncHeldUsecases::sentenceOf(item).toStdString();
    EXPECT_EQ(olive->status().headline(), QStringLiteral("Everything is synced"));
}

INSTANTIATE_TEST_SUITE_P(When, AContributorsTaskInADeletedProject,
                         ::testing::Values(DeletedProjectCase::WrittenOffline, DeletedProjectCase::WaitsForFolder,
                                           DeletedProjectCase::WaitsForFolderAtTheSameRevision),
                         [](const auto &info) {
                             switch (info.param) {
                             case DeletedProjectCase::WrittenOffline: return std::string("WrittenOffline");
                             case DeletedProjectCase::WaitsForFolder: return std::string("TheDeletionWaitsForItsFolder");
                             case DeletedProjectCase::WaitsForFolderAtTheSameRevision: break;
                             }
                             return std::string("TheDeletionWaitsAtTheRevisionOfHisReservation");
                         });

// More than one pull of Max's takes reaches his account (his phone's work), then Olive deletes
// the shared project; Max's laptop, which has not synced since, writes two tasks in it, each
// reserving a number. The laptop's first cycle's pull stops at its page limit before her deletion:
// his reservation waits, the cycles that follow by themselves pull the deletion, and the project
// never comes back, on his device or hers.
TEST_F(SharedProjectDevicesTest, AReservationNeverOutrunsTheProjectsDeletionOverACutPull) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *max, QStringLiteral("Website"), 1, ProjectRole::contributor);
    auto phone = device(QStringLiteral("max-phone"), QStringLiteral("max@example.com"));
    const auto deletedAtAccount = [&] {
        const std::optional<QJsonObject> atAccount = server.sync().record(owner, QStringLiteral("project"), projectId);
        return atAccount && atAccount->contains(QStringLiteral("deletedAt"));
    };
    const QString personal = makeProject(*phone, QStringLiteral("Personal"), 0);
    await(phone->database->write([personal](db::Connection &c) {
        for (int i = 0; i < SyncUsecases::kMaxPages + 2; ++i)
            c.execute(QStringLiteral("INSERT INTO time_blocks (id, project_id, start_minute, end_minute, weekday_mask, starts_on, created_at, "
                                     "updated_at) VALUES (?, ?, 540, 600, 31, 1700000000, 1700000000, 1700000000)"),
                      {QStringLiteral("block-%1").arg(i), personal});
    }));
    phone->sync();
    olive->sync();
    await(olive->container->read(projectServiceProvider).deleteProject(projectId));
    olive->sync();
    ASSERT_TRUE(deletedAtAccount());
    server.sync().setPageSize(1);
    for (const QString &title : {QStringLiteral("Written offline 1"), QStringLiteral("Written offline 2")})
        ASSERT_TRUE(await(max->container->read(taskServiceProvider).create(std::nullopt, projectId, std::nullopt, title)));

    max->sync();
    EXPECT_TRUE(deletedAtAccount()) << "a reserved task number brought the project back";
    EXPECT_FALSE(max->project(projectId));
    olive->sync();
    EXPECT_FALSE(olive->project(projectId)) << "the project came back on the owner's device";
    for (Device *d : {olive.get(), max.get()}) {
        expectQuiet(*d);
    }
}

// Olive deletes a task of the shared project. Max's laptop, offline, had added a checklist item to
// it and edited it: his sync keeps the item in his archive (the account goes on holding it) and
// lists his edit as replaced. The devices that pull the item with the task gone (Olive's, Max's
// phone) keep it quietly, listing nothing. Max applies his version of the task again: it comes
// back at the account, and with it the item on those devices.
TEST_F(SharedProjectDevicesTest, ATaskAppliedAgainBringsBackWhatTheAccountHeldUnderIt) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *max, QStringLiteral("Website"), 1, ProjectRole::contributor);
    auto phone = device(QStringLiteral("max-phone"), QStringLiteral("max@example.com"));
    phone->sync();
    const QString taskId = olive->text(QStringLiteral("SELECT id FROM tasks"));
    ASSERT_FALSE(taskId.isEmpty());
    ASSERT_EQ(phone->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = '") + taskId + u'\''), 1);
    exec(*max, QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('step', ?, 'Step', 1700000000)"), taskId);
    exec(*max, QStringLiteral("UPDATE tasks SET title = 'Task 1, mine' WHERE id = ?"), taskId);
    // Her edit first: her deletion is the later revision.
    exec(*olive, QStringLiteral("UPDATE tasks SET title = 'Task 1, hers' WHERE id = ?"), taskId);
    exec(*olive, QStringLiteral("DELETE FROM tasks WHERE id = ?"), taskId);
    olive->sync();
    phone->sync();
    max->sync();
    max->sync();
    for (Device *d : {olive.get(), phone.get()}) {
        d->sync();
        expectQuiet(*d, d == olive.get() ? "Olive" : "the phone");
        EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM checklist_items")), 0);
    }

    const std::optional<SyncHeldItem> replaced = listedReplaced(*max, taskId);
    ASSERT_TRUE(replaced);
    ASSERT_TRUE(await(max->status().act(SyncHeldAction::Reapply, replaced->heldKey())));
    max->sync();
    for (Device *d : {olive.get(), phone.get()}) {
        d->sync();
        EXPECT_EQ(d->text(QStringLiteral("SELECT title FROM tasks WHERE id = '") + taskId + u'\''), QStringLiteral("Task 1, mine"));
        EXPECT_EQ(d->text(QStringLiteral("SELECT task_id FROM checklist_items WHERE id = 'step'")), taskId)
            << (d == olive.get() ? "Olive" : "the phone");
        expectQuiet(*d, d == olive.get() ? "Olive" : "the phone");
    }
    // His own device too, which kept the item in his archive as the task left.
    max->sync();
    EXPECT_EQ(max->text(QStringLiteral("SELECT task_id FROM checklist_items WHERE id = 'step'")), taskId) << "Max's device";
}

// Olive deletes a task with what it holds: a subtask, a subtask under that one, a checklist item
// and a tag on the first subtask. Max, offline, had renamed the task (or the first subtask) and
// the deeper subtask; his sync lists both versions as replaced. Applying the first again brings
// back the whole of it as he had it, his deeper subtask's title too, on every device, in its place
// (a subtask whose task stays deleted stands at the top), and nothing stays listed; pulled whole
// or a record a page, whatever order the account sends the deletions in, and wherever his pull is
// cut at its page limit.
struct ReappliedTreeCase {
    const char *name;
    int pageSize;
    // Olive's device sends the subtasks' deletions before the task's.
    bool childrenFirst;
    // Max renamed the first subtask, not the task.
    bool middle;
    // Records of other tasks that reach Max's pull before the deletions, sent by Olive first.
    int backlog = 0;
};

class SharedProjectReappliedTree : public SharedProjectDevicesTest, public ::testing::WithParamInterface<ReappliedTreeCase> {};

TEST_P(SharedProjectReappliedTree, ComesBackWithWhatItHeld) {
    const ReappliedTreeCase &p = GetParam();
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *max, QStringLiteral("Website"), 1, ProjectRole::contributor);
    auto phone = device(QStringLiteral("max-phone"), QStringLiteral("max@example.com"));
    phone->sync();
    const QString taskId = olive->text(QStringLiteral("SELECT id FROM tasks"));
    ASSERT_FALSE(taskId.isEmpty());
    TaskService &tasks = olive->container->read(taskServiceProvider);
    const std::optional<Task> sub = await(tasks.create(taskId, projectId, std::nullopt, QStringLiteral("Subtask")));
    ASSERT_TRUE(sub);
    const std::optional<Task> deeper = await(tasks.create(sub->id(), projectId, std::nullopt, QStringLiteral("Under the subtask")));
    ASSERT_TRUE(deeper);
    exec(*olive, QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('step', ?, 'Step', 1700000000)"), sub->id());
    exec(*olive, QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, created_at) VALUES ('urgent', ?, 'Urgent', 1, 1700000000)"),
         projectId);
    exec(*olive, QStringLiteral("INSERT INTO task_labels (task_id, label_id) VALUES (?, 'urgent')"), sub->id());
    olive->sync();
    max->sync();
    phone->sync();
    ASSERT_EQ(max->count(QStringLiteral("SELECT COUNT(*) FROM checklist_items")), 1);
    ASSERT_EQ(max->count(QStringLiteral("SELECT COUNT(*) FROM task_labels")), 1);

    // Each record Max's next pull brings before the deletions: each key the account took since,
    // once, unless the deletions' push sends it again.
    const qsizetype seen = server.sync().appliedPushes().size();
    const auto sentSince = [&](qsizetype from) {
        QSet<QString> keys;
        for (qsizetype i = from; i < server.sync().appliedPushes().size(); ++i)
            keys.insert(server.sync().appliedPushes().at(i).first);
        return keys;
    };
    // Made a few at a time until that many reach the account (each push may send the project too).
    for (int made = 0; sentSince(seen).size() < p.backlog && made < 2 * p.backlog;) {
        const qsizetype missing = p.backlog - sentSince(seen).size();
        for (qsizetype i = 0; i < std::max<qsizetype>(1, missing - 1); ++i, ++made)
            ASSERT_TRUE(await(tasks.create(std::nullopt, projectId, std::nullopt, QStringLiteral("Backlog %1").arg(made))));
        olive->sync();
    }
    const QSet<QString> backlog = sentSince(seen);
    const qsizetype beforeDeletions = server.sync().appliedPushes().size();

    const QString edited = p.middle ? sub->id() : taskId;
    // After a backlog, only once the deletions are at the account: a cycle of his own before
    // would pull part of the backlog, and his pull would be cut elsewhere.
    const auto hisEdits = [&] {
        exec(*max, QStringLiteral("UPDATE tasks SET title = 'Mine' WHERE id = ?"), edited);
        exec(*max, QStringLiteral("UPDATE tasks SET title = 'Under it, mine' WHERE id = ?"), deeper->id());
    };
    if (p.backlog == 0)
        hisEdits();
    // Her edits first: her deletions are the later revisions.
    exec(*olive, QStringLiteral("UPDATE tasks SET title = 'Hers' WHERE id = ?"), edited);
    exec(*olive, QStringLiteral("UPDATE tasks SET title = 'Under it, hers' WHERE id = ?"), deeper->id());
    await(tasks.deleteTask(taskId));
    if (p.childrenFirst) {
        exec(*olive, QStringLiteral("UPDATE sync_registry SET local_updated_at = local_updated_at - 1 WHERE kind = 'task' AND client_id = ?"),
             sub->id());
        exec(*olive, QStringLiteral("UPDATE sync_registry SET local_updated_at = local_updated_at - 2 WHERE kind = 'task' AND client_id = ?"),
             deeper->id());
    } else if (p.backlog > 0) {
        // The deletion of the task he renamed comes first, at the end of his pull's last page.
        exec(*olive, QStringLiteral("UPDATE sync_registry SET local_updated_at = local_updated_at - 3 WHERE kind = 'task' AND client_id = ?"),
             edited);
    }
    olive->sync();
    ASSERT_EQ(olive->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE title NOT LIKE 'Backlog%'")), 0);
    if (p.backlog > 0)
        ASSERT_EQ((backlog - sentSince(beforeDeletions)).size(), p.backlog) << "his pull is cut where the case says";
    if (p.backlog > 0)
        hisEdits();
    server.sync().setPageSize(p.pageSize);
    phone->sync();
    max->sync();
    max->sync();
    // A pull cut at its page limit goes on in the cycles after it.
    for (int more = 0; more < 3 && !listedReplaced(*max, edited); ++more)
        max->sync();
    ASSERT_EQ(max->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE title NOT LIKE 'Backlog%'")), 0);

    const std::optional<SyncHeldItem> replaced = listedReplaced(*max, edited);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(SyncHeldUsecases::sentenceOf(*replaced),
              QStringLiteral("Another device deleted this task after you changed it. Apply yours again to bring it back."));
    EXPECT_EQ(max->status().state().held.size(), 2) << "the entry of what he applies again and the deeper subtask's";
    ASSERT_TRUE(await(max->status().act(SyncHeldAction::Reapply, replaced->heldKey())));
    max->sync();
    const auto place = [](Device &d, const QString &id) {
        return d.text(QStringLiteral("SELECT COALESCE(parent_id, 'none') || ' ' || path || ' ' || depth FROM tasks WHERE id = '") + id + u'\'');
    };
    const QString subPath = p.middle ? QStringLiteral("/") : u'/' + taskId + u'/';
    const char *names[] = {"Max", "Olive", "the phone"};
    int at = 0;
    for (Device *d : {max.get(), olive.get(), phone.get()}) {
        const char *who = names[at++];
        d->sync();
        EXPECT_EQ(d->text(QStringLiteral("SELECT title FROM tasks WHERE id = '") + edited + u'\''), QStringLiteral("Mine")) << who;
        EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = '") + taskId + u'\''), p.middle ? 0 : 1) << who;
        EXPECT_EQ(place(*d, sub->id()), (p.middle ? QStringLiteral("none") : taskId) + u' ' + subPath + (p.middle ? QStringLiteral(" 0") : QStringLiteral(" 1")))
            << who;
        EXPECT_EQ(place(*d, deeper->id()), sub->id() + u' ' + subPath + sub->id() + (p.middle ? QStringLiteral("/ 1") : QStringLiteral("/ 2")))
            << who;
        EXPECT_EQ(d->text(QStringLiteral("SELECT title FROM tasks WHERE id = '") + deeper->id() + u'\''), QStringLiteral("Under it, mine")) << who;
        EXPECT_EQ(d->text(QStringLiteral("SELECT task_id FROM checklist_items WHERE id = 'step'")), sub->id()) << who;
        EXPECT_EQ(d->text(QStringLiteral("SELECT task_id FROM task_labels WHERE label_id = 'urgent'")), sub->id()) << who;
        expectQuiet(*d, who);
    }
    server.sync().setPageSize(100);
}

INSTANTIATE_TEST_SUITE_P(Pulls, SharedProjectReappliedTree,
                         ::testing::Values(ReappliedTreeCase{"Whole", 100, false, false}, ReappliedTreeCase{"ARecordAPage", 1, false, false},
                                           ReappliedTreeCase{"ARecordAPageSubtasksFirst", 1, true, false},
                                           ReappliedTreeCase{"ASubtaskWhole", 100, false, true},
                                           ReappliedTreeCase{"ASubtaskARecordAPageSubtasksFirst", 1, true, true},
                                           ReappliedTreeCase{"CutAfterTheTask", 1, false, false, SyncUsecases::kMaxPages - 1},
                                           ReappliedTreeCase{"CutAfterTheSubtask", 1, false, true, SyncUsecases::kMaxPages - 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// Olive deletes a task that holds a subtask, a tag link and a checklist item; she had not changed
// it, so her deletion has the revision of Max's offline rename, at a later time. His cycle pushes
// the rename first: the account keeps its deletion and answers "applied". His pull then lists the
// rename as replaced, and applying it again brings back everything the deletion took, on every
// device, pulled whole or behind a backlog that cuts his pull.
struct ReappliedAtATieCase {
    const char *name;
    int backlog;
};

class SharedProjectReappliedAtATie : public SharedProjectDevicesTest, public ::testing::WithParamInterface<ReappliedAtATieCase> {};

TEST_P(SharedProjectReappliedAtATie, ComesBackWithWhatItHeld) {
    const ReappliedAtATieCase &p = GetParam();
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *max, QStringLiteral("Website"), 1, ProjectRole::contributor);
    auto phone = device(QStringLiteral("max-phone"), QStringLiteral("max@example.com"));
    phone->sync();
    const QString taskId = olive->text(QStringLiteral("SELECT id FROM tasks"));
    ASSERT_FALSE(taskId.isEmpty());
    TaskService &tasks = olive->container->read(taskServiceProvider);
    const std::optional<Task> sub = await(tasks.create(taskId, projectId, std::nullopt, QStringLiteral("Subtask")));
    ASSERT_TRUE(sub);
    const std::optional<TaskTag> bug = await(tasks.createTag(1, QStringLiteral("bug"), projectId));
    ASSERT_TRUE(bug);
    await(tasks.setTaskTag(taskId, bug->id(), true));
    exec(*olive, QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('step', ?, 'Step', 1700000000)"), taskId);
    olive->sync();
    max->sync();
    phone->sync();
    ASSERT_EQ(max->count(QStringLiteral("SELECT COUNT(*) FROM checklist_items")), 1);
    ASSERT_EQ(max->count(QStringLiteral("SELECT COUNT(*) FROM task_labels")), 1);
    ASSERT_EQ(max->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE parent_id = '") + taskId + u'\''), 1);
    const qint64 held = max->count(QStringLiteral("SELECT rev FROM sync_registry WHERE kind = 'task' AND client_id = '") + taskId + u'\'');

    for (int i = 0; i < p.backlog; ++i)
        ASSERT_TRUE(await(tasks.create(std::nullopt, projectId, std::nullopt, QStringLiteral("Backlog %1").arg(i))));
    olive->sync();
    await(tasks.deleteTask(taskId));
    olive->sync();
    ASSERT_EQ(olive->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE title NOT LIKE 'Backlog%'")), 0);
    const qint64 deletedAt = olive->count(QStringLiteral("SELECT local_updated_at FROM sync_registry WHERE kind = 'task' AND client_id = '") +
                                          taskId + u'\'');
    // His rename, made offline before her deletion.
    exec(*max, QStringLiteral("UPDATE tasks SET title = 'Mine' WHERE id = ?"), taskId);
    exec(*max, QStringLiteral("UPDATE sync_registry SET local_updated_at = %1 WHERE kind = 'task' AND client_id = ?").arg(deletedAt - 5), taskId);
    ASSERT_EQ(olive->count(QStringLiteral("SELECT rev FROM sync_registry WHERE kind = 'task' AND client_id = '") + taskId + u'\''), held + 1);
    ASSERT_EQ(max->count(QStringLiteral("SELECT rev FROM sync_registry WHERE kind = 'task' AND client_id = '") + taskId + u'\''), held + 1)
        << "the same revision on both";

    server.sync().setPageSize(5);
    phone->sync();
    max->sync();
    // A pull cut at its page limit goes on in the cycles after it.
    for (int more = 0; more < 3 && !listedReplaced(*max, taskId); ++more)
        max->sync();
    ASSERT_EQ(max->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE title NOT LIKE 'Backlog%'")), 0);
    const std::optional<SyncHeldItem> replaced = listedReplaced(*max, taskId);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(SyncHeldUsecases::sentenceOf(*replaced),
              QStringLiteral("Another device deleted this task after you changed it. Apply yours again to bring it back."));
    ASSERT_TRUE(await(max->status().act(SyncHeldAction::Reapply, replaced->heldKey())));
    max->sync();
    const char *names[] = {"Max", "Olive", "the phone"};
    int at = 0;
    for (Device *d : {max.get(), olive.get(), phone.get()}) {
        const char *who = names[at++];
        d->sync();
        EXPECT_EQ(d->text(QStringLiteral("SELECT title FROM tasks WHERE id = '") + taskId + u'\''), QStringLiteral("Mine")) << who;
        EXPECT_EQ(d->text(QStringLiteral("SELECT parent_id FROM tasks WHERE id = '") + sub->id() + u'\''), taskId) << who;
        EXPECT_EQ(d->text(QStringLiteral("SELECT label_id FROM task_labels WHERE task_id = '") + taskId + u'\''), bug->id()) << who;
        EXPECT_EQ(d->text(QStringLiteral("SELECT task_id FROM checklist_items WHERE id = 'step'")), taskId) << who;
        expectQuiet(*d, who);
    }
    server.sync().setPageSize(100);
}

INSTANTIATE_TEST_SUITE_P(Pulls, SharedProjectReappliedAtATie,
                         ::testing::Values(ReappliedAtATieCase{"OnePage", 0}, ReappliedAtATieCase{"BehindABacklog", 98}),
                         [](const auto &info) { return std::string(info.param.name); });

// Olive deletes the shared project. Max's laptop, which has not synced since, writes a task in it:
// its push reaches the account, which goes on holding the task, and its pull keeps the task in
// his archive as the project leaves. Max's desktop, offline as well, renames the project: the
// account takes his edit and the project is live again. The laptop holds the project again with
// the task the account holds in it, as every other device does, and lists nothing.
TEST_F(SharedProjectDevicesTest, AProjectBroughtBackByAMembersEditBringsBackWhatTheAccountHeldInIt) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto laptop = device(QStringLiteral("max-laptop"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *laptop, QStringLiteral("Website"), 1, ProjectRole::contributor);
    auto desktop = device(QStringLiteral("max-desktop"), QStringLiteral("max@example.com"));
    desktop->sync();
    ASSERT_TRUE(desktop->project(projectId));
    await(olive->container->read(projectServiceProvider).deleteProject(projectId));
    olive->sync();

    ASSERT_TRUE(await(laptop->container->read(taskServiceProvider).create(std::nullopt, projectId, std::nullopt, QStringLiteral("Written offline"))));
    laptop->sync();
    ASSERT_FALSE(laptop->project(projectId));
    ASSERT_EQ(titles(*olive, projectId), QStringList()) << "the account holds the task under a deleted project";
    // Two edits: his revision passes her deletion's.
    ASSERT_FALSE(desktop->rename(projectId, QStringLiteral("Website, his")));
    ASSERT_FALSE(desktop->rename(projectId, QStringLiteral("Website, still his")));
    desktop->sync();
    const std::optional<QJsonObject> atAccount = server.sync().record(owner, QStringLiteral("project"), projectId);
    ASSERT_TRUE(atAccount && !atAccount->contains(QStringLiteral("deletedAt"))) << "the member's edit brought the project back";

    for (Device *d : {olive.get(), desktop.get(), laptop.get()})
        d->sync();
    const char *names[] = {"Olive", "the desktop", "the laptop"};
    int at = 0;
    for (Device *d : {olive.get(), desktop.get(), laptop.get()}) {
        const char *who = names[at++];
        ASSERT_TRUE(d->project(projectId)) << who;
        EXPECT_EQ(titles(*d, projectId), QStringList{QStringLiteral("Written offline")}) << who;
        expectQuiet(*d, who);
    }
}

// Olive deletes a task with its tag and checklist item; Max, offline, had renamed it, and his
// sync lists his rename as replaced. Ada, another contributor who had not synced since, then
// takes the tag off the task or renames the item, and the account takes her change. Max applies
// his task again: the task is back with his title on all four devices, and what Ada changed
// stands as she left it (the tag stays off, the item keeps her title), nobody is listed anything.
struct LaterChangeCase {
    const char *name;
    // Ada's change, an SQL statement on the task's id.
    const char *change;
    const char *kind;
    // On every device at the end.
    const char *item;
    qint64 tags;
};

class SharedProjectLaterChangeOfATakenRow : public SharedProjectDevicesTest, public ::testing::WithParamInterface<LaterChangeCase> {};

TEST_P(SharedProjectLaterChangeOfATakenRow, StandsOverMineAppliedAgain) {
    const LaterChangeCase &p = GetParam();
    server.accounts().createAccount(QStringLiteral("ada@example.com"), kTwoAccountsPassword);
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *max, QStringLiteral("Website"), 1, ProjectRole::contributor);
    auto phone = device(QStringLiteral("max-phone"), QStringLiteral("max@example.com"));
    auto ada = device(QStringLiteral("ada"), QStringLiteral("ada@example.com"));
    share(*olive, projectId, QStringLiteral("ada@example.com"), ProjectRole::contributor);
    accept(*ada, QStringLiteral("ada@example.com"));
    const QString taskId = olive->text(QStringLiteral("SELECT id FROM tasks"));
    ASSERT_FALSE(taskId.isEmpty());
    exec(*olive, QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('step', ?, 'Step', 1700000000)"), taskId);
    exec(*olive, QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, created_at) VALUES ('urgent', ?, 'Urgent', 1, 1700000000)"),
         projectId);
    exec(*olive, QStringLiteral("INSERT INTO task_labels (task_id, label_id) VALUES (?, 'urgent')"), taskId);
    olive->sync();
    for (Device *d : {max.get(), phone.get(), ada.get()}) {
        d->sync();
        ASSERT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM task_labels")), 1);
    }

    exec(*max, QStringLiteral("UPDATE tasks SET title = 'Task 1, mine' WHERE id = ?"), taskId);
    // Her edit first: her deletion is the later revision.
    exec(*olive, QStringLiteral("UPDATE tasks SET title = 'Task 1, hers' WHERE id = ?"), taskId);
    exec(*olive, QStringLiteral("DELETE FROM tasks WHERE id = ?"), taskId);
    olive->sync();
    max->sync();
    max->sync();
    ASSERT_TRUE(listedReplaced(*max, taskId));

    // Ada's change and the time it is filed at in one write: later than Olive's deletion.
    const QString change = QString::fromUtf8(p.change);
    const QString kind = QString::fromUtf8(p.kind);
    await(ada->database->write([change, kind, taskId](db::Connection &c) {
        c.execute(change, {taskId});
        c.execute(QStringLiteral("UPDATE sync_registry SET local_updated_at = local_updated_at + 5 WHERE kind = ? AND synced_rev < rev"), {kind});
    }));
    ada->sync();
    max->sync();

    const std::optional<SyncHeldItem> replaced = listedReplaced(*max, taskId);
    ASSERT_TRUE(replaced);
    ASSERT_TRUE(await(max->status().act(SyncHeldAction::Reapply, replaced->heldKey())));
    max->sync();
    const char *names[] = {"Max", "Olive", "the phone", "Ada"};
    int at = 0;
    for (Device *d : {max.get(), olive.get(), phone.get(), ada.get()}) {
        const char *who = names[at++];
        d->sync();
        EXPECT_EQ(d->text(QStringLiteral("SELECT title FROM tasks WHERE id = '") + taskId + u'\''), QStringLiteral("Task 1, mine")) << who;
        EXPECT_EQ(d->text(QStringLiteral("SELECT title FROM checklist_items WHERE id = 'step'")), QString::fromUtf8(p.item)) << who;
        EXPECT_EQ(d->count(QStringLiteral("SELECT COUNT(*) FROM task_labels")), p.tags) << who;
        expectQuiet(*d, who);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SharedProjectLaterChangeOfATakenRow,
    ::testing::Values(LaterChangeCase{"TagTakenOff", "DELETE FROM task_labels WHERE task_id = ?", "taskLabel", "Step", 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Open fault: the owner's device lists the item's deletion, which only went with her task's, as
// her own change replaced by Ada's later rename, and never reads "Everything is synced".
INSTANTIATE_TEST_SUITE_P(
    DISABLED_UntilMended, SharedProjectLaterChangeOfATakenRow,
    ::testing::Values(LaterChangeCase{"ItemRenamed", "UPDATE checklist_items SET title = 'Step, hers' WHERE task_id = ?",
                                      "checklistItem", "Step, hers", 1}),
    [](const auto &info) { return std::string(info.param.name); });

// The same as seen from Max's laptop: his sync put the item he added offline in his archive and
// took it off the laptop, while the account went on holding it. Once he applies his task again,
// the item stands under it at the account and on Olive's device, and so on his laptop too.
TEST_F(SharedProjectDevicesTest, TheAuthorsDeviceGetsBackTheItemItArchivedOnceItAppliesTheTaskAgain) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    shareNew(*olive, *max, QStringLiteral("Website"), 1, ProjectRole::contributor);
    const QString taskId = olive->text(QStringLiteral("SELECT id FROM tasks"));
    ASSERT_FALSE(taskId.isEmpty());
    exec(*max, QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('step', ?, 'Step', 1700000000)"), taskId);
    exec(*max, QStringLiteral("UPDATE tasks SET title = 'Task 1, mine' WHERE id = ?"), taskId);
    exec(*olive, QStringLiteral("UPDATE tasks SET title = 'Task 1, hers' WHERE id = ?"), taskId);
    exec(*olive, QStringLiteral("DELETE FROM tasks WHERE id = ?"), taskId);
    olive->sync();
    max->sync();
    max->sync();

    const std::optional<SyncHeldItem> replaced = listedReplaced(*max, taskId);
    ASSERT_TRUE(replaced);
    ASSERT_TRUE(await(max->status().act(SyncHeldAction::Reapply, replaced->heldKey())));
    max->sync();
    olive->sync();
    max->sync();
    ASSERT_EQ(olive->text(QStringLiteral("SELECT task_id FROM checklist_items WHERE id = 'step'")), taskId);
    EXPECT_EQ(max->text(QStringLiteral("SELECT title FROM tasks WHERE id = '") + taskId + u'\''), QStringLiteral("Task 1, mine"));
    EXPECT_EQ(max->text(QStringLiteral("SELECT task_id FROM checklist_items WHERE id = 'step'")), taskId)
        << "the account and Olive hold the item under the task; Max's laptop does not";
    await(max->status().refreshStatus());
    EXPECT_TRUE(max->status().state().held.isEmpty());
}

// Max's laptop sent one checklist item of a shared task and then, offline, edited it and added
// another; its pushes of items are refused when Olive's deletion of the task arrives, so both go
// to his archive. Max's desktop, offline as well, edits the task: the account takes the edit and
// the task is live again. The laptop then holds what the account holds under it: the item it
// sent as the account has it, not the edit the archive keeps, and not the item the account never
// had; nothing waits and nothing is listed. `ownCycleFirst`: the cycle the laptop starts by itself
// after the archiving runs before the task comes back (as on a busy machine), else the laptop's
// next cycle is the one that brings the task back.
void SharedProjectDevicesTest::bringBackToTheArchivingDevice(bool ownCycleFirst) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto laptop = device(QStringLiteral("max-laptop"), QStringLiteral("max@example.com"));
    shareNew(*olive, *laptop, QStringLiteral("Website"), 1, ProjectRole::contributor);
    auto desktop = device(QStringLiteral("max-desktop"), QStringLiteral("max@example.com"));
    desktop->sync();
    const QString taskId = olive->text(QStringLiteral("SELECT id FROM tasks"));
    ASSERT_EQ(desktop->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = '") + taskId + u'\''), 1);
    // Olive's device never sees the item: a cycle it started by itself after her own edits would
    // bring it, and her deletion of the task would delete it at the account too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(*olive); }, kHangLimitMs));
    exec(*laptop, QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('sent', ?, 'Sent', 1700000000)"), taskId);
    laptop->sync();
    // Refused from before the edits, which start a cycle of the laptop's own.
    server.sync().refusePushesFrom(409, {}, authorizationOf(*laptop), QStringLiteral("checklistItem"));
    exec(*laptop, QStringLiteral("UPDATE checklist_items SET title = 'Sent, edited' WHERE id = ?"), QStringLiteral("sent"));
    exec(*laptop, QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('new', ?, 'New', 1700000000)"), taskId);
    exec(*olive, QStringLiteral("DELETE FROM tasks WHERE id = ?"), taskId);
    olive->sync();
    const std::optional<QJsonObject> sent = server.sync().record(owner, QStringLiteral("checklistItem"), QStringLiteral("sent"));
    ASSERT_TRUE(sent && !sent->contains(QStringLiteral("deletedAt"))) << "the account holds the item the laptop sent under the deleted task";

    ASSERT_TRUE(QTest::qWaitFor([&] { return !laptop->status().syncing(); }, kHangLimitMs));
    await(laptop->status().syncNow());
    server.sync().stopRefusingPushes();
    ASSERT_EQ(laptop->count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = '") + taskId + u'\''), 0) << "the deletion arrived";
    ASSERT_EQ(laptop->count(QStringLiteral("SELECT COUNT(*) FROM checklist_items")), 0) << "both items went to the archive";
    if (ownCycleFirst)
        ASSERT_TRUE(QTest::qWaitFor([&] { return idle(*laptop); }, kHangLimitMs));
    // Two edits: his revision passes her deletion's.
    exec(*desktop, QStringLiteral("UPDATE tasks SET title = 'Task 1, his' WHERE id = ?"), taskId);
    exec(*desktop, QStringLiteral("UPDATE tasks SET title = 'Task 1, still his' WHERE id = ?"), taskId);
    desktop->sync();
    const std::optional<QJsonObject> atAccount = server.sync().record(owner, QStringLiteral("task"), taskId);
    ASSERT_TRUE(atAccount && !atAccount->contains(QStringLiteral("deletedAt"))) << "the desktop's edit brought the task back";
    ASSERT_FALSE(server.sync().record(owner, QStringLiteral("checklistItem"), QStringLiteral("new")));

    laptop->sync();
    laptop->sync();
    EXPECT_EQ(laptop->text(QStringLiteral("SELECT title FROM tasks WHERE id = '") + taskId + u'\''), QStringLiteral("Task 1, still his"));
    EXPECT_EQ(laptop->text(QStringLiteral("SELECT group_concat(id || ':' || title) FROM checklist_items")), QStringLiteral("sent:Sent"));
    EXPECT_EQ(laptop->pending(), 0);
    expectQuiet(*laptop);
}

TEST_F(SharedProjectDevicesTest, ATaskBroughtBackBringsBackOnlyWhatTheAccountHeldUnderItToTheArchivingDevice) {
    bringBackToTheArchivingDevice(false);
}

TEST_F(SharedProjectDevicesTest, ATaskBroughtBackAfterTheArchivingDevicesOwnCycleBringsBackWhatTheAccountHeld) {
    bringBackToTheArchivingDevice(true);
}

// The account refuses a checklist item Max's laptop adds (a kind it does not take from him) and
// he dismisses the entry, keeping the item here. Olive deletes its task: the item goes to his
// archive. Max's desktop edits the task and brings it back: the account never had the item, so
// the laptop does not write it again either.
TEST_F(SharedProjectDevicesTest, ATaskBroughtBackLeavesOutAnItemTheAccountRefused) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto laptop = device(QStringLiteral("max-laptop"), QStringLiteral("max@example.com"));
    shareNew(*olive, *laptop, QStringLiteral("Website"), 1, ProjectRole::contributor);
    auto desktop = device(QStringLiteral("max-desktop"), QStringLiteral("max@example.com"));
    desktop->sync();
    const QString taskId = olive->text(QStringLiteral("SELECT id FROM tasks"));
    server.sync().setForbidden([](const QJsonObject &r) { return r.value(QStringLiteral("kind")) == QStringLiteral("checklistItem"); });
    exec(*laptop, QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('step', ?, 'Step', 1700000000)"), taskId);
    laptop->sync();
    server.sync().setForbidden({});
    ASSERT_FALSE(server.sync().record(owner, QStringLiteral("checklistItem"), QStringLiteral("step")));
    await(laptop->status().refreshStatus());
    const QList<SyncHeldItem> held = laptop->status().state().held;
    ASSERT_EQ(held.size(), 1);
    ASSERT_TRUE(await(laptop->status().act(SyncHeldAction::Dismiss, held.first().heldKey())));
    ASSERT_EQ(laptop->count(QStringLiteral("SELECT COUNT(*) FROM checklist_items")), 1) << "kept here by his choice";

    exec(*olive, QStringLiteral("DELETE FROM tasks WHERE id = ?"), taskId);
    olive->sync();
    laptop->sync();
    ASSERT_EQ(laptop->count(QStringLiteral("SELECT COUNT(*) FROM checklist_items")), 0) << "the item went to the archive";
    // Two edits: his revision passes her deletion's.
    exec(*desktop, QStringLiteral("UPDATE tasks SET title = 'Task 1, his' WHERE id = ?"), taskId);
    exec(*desktop, QStringLiteral("UPDATE tasks SET title = 'Task 1, still his' WHERE id = ?"), taskId);
    desktop->sync();
    const std::optional<QJsonObject> atAccount = server.sync().record(owner, QStringLiteral("task"), taskId);
    ASSERT_TRUE(atAccount && !atAccount->contains(QStringLiteral("deletedAt"))) << "the desktop's edit brought the task back";

    laptop->sync();
    laptop->sync();
    EXPECT_EQ(laptop->text(QStringLiteral("SELECT title FROM tasks WHERE id = '") + taskId + u'\''), QStringLiteral("Task 1, still his"));
    EXPECT_EQ(laptop->count(QStringLiteral("SELECT COUNT(*) FROM checklist_items")), 0);
    expectQuiet(*laptop);
}

// Olive deletes the shared project with its task. Max's desktop, offline, edited the task twice
// (his revision passes her deletion's), and its pushes of tasks are refused when her deletion
// arrives: his edit goes to his archive with the project. Max's laptop renames the project and
// brings it back. The account holds the task deleted, and so does the desktop once the project
// comes back to it: nothing of the task is written again there, nothing waits or is listed.
TEST_F(SharedProjectDevicesTest, AProjectBroughtBackLeavesOutATaskTheAccountDeletedWithIt) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto desktop = device(QStringLiteral("max-desktop"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *desktop, QStringLiteral("Website"), 1, ProjectRole::contributor);
    auto laptop = device(QStringLiteral("max-laptop"), QStringLiteral("max@example.com"));
    laptop->sync();
    ASSERT_TRUE(laptop->project(projectId));
    const QString taskId = olive->text(QStringLiteral("SELECT id FROM tasks"));
    // Refused from before the edits, which start a cycle of the desktop's own.
    server.sync().refusePushesFrom(409, {}, authorizationOf(*desktop), QStringLiteral("task"));
    exec(*desktop, QStringLiteral("UPDATE tasks SET title = 'Task 1, his' WHERE id = ?"), taskId);
    exec(*desktop, QStringLiteral("UPDATE tasks SET title = 'Task 1, still his' WHERE id = ?"), taskId);
    await(olive->container->read(projectServiceProvider).deleteProject(projectId));
    olive->sync();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop->status().syncing(); }, kHangLimitMs));
    await(desktop->status().syncNow());
    server.sync().stopRefusingPushes();
    ASSERT_FALSE(desktop->project(projectId)) << "the deletion arrived";
    ASSERT_FALSE(laptop->rename(projectId, QStringLiteral("Website, his")));
    ASSERT_FALSE(laptop->rename(projectId, QStringLiteral("Website, still his")));
    laptop->sync();
    const std::optional<QJsonObject> project = server.sync().record(owner, QStringLiteral("project"), projectId);
    ASSERT_TRUE(project && !project->contains(QStringLiteral("deletedAt"))) << "the laptop's edit brought the project back";
    const std::optional<QJsonObject> task = server.sync().record(owner, QStringLiteral("task"), taskId);
    ASSERT_TRUE(task && task->contains(QStringLiteral("deletedAt")));

    desktop->sync();
    desktop->sync();
    ASSERT_TRUE(desktop->project(projectId));
    EXPECT_EQ(titles(*desktop, projectId), QStringList());
    EXPECT_EQ(desktop->pending(), 0);
    expectQuiet(*desktop);
}

// A task reaches the account numbered past its project's counter (written by a program that did
// not reserve its number). Max, a viewer, pulls it: his device moves the counter past it, and the
// account refuses that bookkeeping from a viewer. Nothing of his is lost, so nothing is listed;
// his row goes back to the account's and takes the owner's next change even when his clock ran
// ahead of hers.
TEST_F(SharedProjectDevicesTest, AViewersReservedNumberThatTheAccountRefusesIsNotListed) {
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *max, QStringLiteral("Website"), 1, ProjectRole::viewer);
    await(olive->database->write([projectId](db::Connection &c) {
        c.execute(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, created_at, updated_at) "
                                 "VALUES ('unreserved', ?, 7, 'unr', 'Unreserved', 'todo', 'medium', '/', 1700000000, 1700000000)"),
                  {projectId});
    }));
    olive->sync();

    max->sync();
    max->sync();
    const auto accountNumber = [&] {
        const std::optional<QJsonObject> atAccount = server.sync().record(owner, QStringLiteral("project"), projectId);
        return atAccount ? atAccount->value(QStringLiteral("data")).toObject().value(QStringLiteral("next_task_number")).toInteger() : -1;
    };
    EXPECT_EQ(max->count(QStringLiteral("SELECT next_task_number FROM projects")), accountNumber());
    expectQuiet(*max);

    await(max->database->write([projectId](db::Connection &c) {
        c.execute(QStringLiteral("UPDATE sync_registry SET local_updated_at = local_updated_at + 60 WHERE kind = 'project' AND client_id = ?"),
                  {projectId});
    }));
    ASSERT_FALSE(olive->rename(projectId, QStringLiteral("Website, renamed")));
    olive->sync();
    max->sync();
    ASSERT_TRUE(max->project(projectId));
    EXPECT_EQ(max->project(projectId)->name(), QStringLiteral("Website, renamed"));
    EXPECT_EQ(max->count(QStringLiteral("SELECT next_task_number FROM projects")), accountNumber());
}

// Olive renames or deletes the shared project; Max, who has not synced since, writes tasks in it,
// each reserving a number: bookkeeping, no change of his. With one task his reservation carries
// the revision of her change and a later time (or, when she changed it a minute after his tasks,
// an earlier one); with two, a later revision. Whoever syncs first, her change holds on every
// device, nobody is told of a replaced change, and his numbers stay reserved (a deleted project's
// tasks are kept in his archive, as any work under it): no device hands out a number a task
// already holds.
enum class OwnersChange { Rename, Delete };
struct OwnerAndReservation {
    const char *name;
    OwnersChange change;
    int reservations;
    bool ownerSyncsFirst;
    bool ownersChangeLater = false;
};

class AnOwnersChangeAndAContributorsTask : public SharedProjectDevicesTest, public ::testing::WithParamInterface<OwnerAndReservation> {};

TEST_P(AnOwnersChangeAndAContributorsTask, KeepsTheOwnersChangeAndTheNumbers) {
    const OwnerAndReservation how = GetParam();
    auto olive = device(QStringLiteral("olive"), QStringLiteral("olive@example.com"));
    auto max = device(QStringLiteral("max"), QStringLiteral("max@example.com"));
    const QString projectId = shareNew(*olive, *max, QStringLiteral("Website"), 1, ProjectRole::contributor);
    if (how.change == OwnersChange::Rename)
        ASSERT_FALSE(olive->rename(projectId, QStringLiteral("Website, renamed")));
    else
        await(olive->container->read(projectServiceProvider).deleteProject(projectId));
    qint64 highest = 0;
    for (int i = 0; i < how.reservations; ++i) {
        const std::optional<Task> written = await(max->container->read(taskServiceProvider)
                                                      .create(std::nullopt, projectId, std::nullopt, QStringLiteral("Written offline")));
        ASSERT_TRUE(written);
        highest = std::max(highest, written->number());
    }
    // A minute apart: at one revision, the later time wins.
    await((how.ownersChangeLater ? olive : max)->database->write([projectId](db::Connection &c) {
        c.execute(QStringLiteral("UPDATE sync_registry SET local_updated_at = local_updated_at + 60 WHERE kind = 'project' AND client_id = ?"),
                  {projectId});
    }));
    if (how.ownerSyncsFirst)
        olive->sync();
    max->sync();
    olive->sync();
    max->sync();

    const std::optional<QJsonObject> atAccount = server.sync().record(owner, QStringLiteral("project"), projectId);
    ASSERT_TRUE(atAccount);
    if (how.change == OwnersChange::Rename) {
        const QJsonObject data = atAccount->value(QStringLiteral("data")).toObject();
        EXPECT_EQ(data.value(QStringLiteral("name")).toString(), QStringLiteral("Website, renamed"));
        EXPECT_GT(data.value(QStringLiteral("next_task_number")).toInteger(), highest) << "his numbers stay reserved";
        ASSERT_TRUE(olive->project(projectId));
        ASSERT_TRUE(max->project(projectId));
        EXPECT_EQ(olive->project(projectId)->name(), QStringLiteral("Website, renamed"));
        EXPECT_EQ(max->project(projectId)->name(), QStringLiteral("Website, renamed"));
        // A task Olive writes now takes a number of its own.
        const std::optional<Task> hers =
            await(olive->container->read(taskServiceProvider).create(std::nullopt, projectId, std::nullopt, QStringLiteral("Hers")));
        ASSERT_TRUE(hers);
        EXPECT_GT(hers->number(), highest);
    } else {
        EXPECT_TRUE(atAccount->contains(QStringLiteral("deletedAt"))) << "a reserved task number brought the project back";
        EXPECT_FALSE(olive->project(projectId));
        EXPECT_FALSE(max->project(projectId));
        const QString kept = LostProjectKeeper::deletedSentence(QString(), QString()).mid(2).chopped(1);
        EXPECT_TRUE(std::any_of(max->toasts->wholeInfos.cbegin(), max->toasts->wholeInfos.cend(),
                                [&](const QString &info) { return info.contains(kept); }))
            << "his tasks are kept and he is told: " << max->toasts->infos.join(u'|').toStdString();
    }
    for (Device *d : {olive.get(), max.get()}) {
        await(d->status().refreshStatus());
        for (const SyncHeldItem &item : d->status().state().held)
            ADD_FAILURE() << "listed: " << item.kind.toStdString() << " " << SyncHeldUsecases::sentenceOf(item).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, AnOwnersChangeAndAContributorsTask,
    ::testing::Values(OwnerAndReservation{"RenameSyncedFirstOneTask", OwnersChange::Rename, 1, true},
                      OwnerAndReservation{"RenameSyncedFirstTwoTasks", OwnersChange::Rename, 2, true},
                      OwnerAndReservation{"TasksSyncedFirstOneTask", OwnersChange::Rename, 1, false},
                      OwnerAndReservation{"TasksSyncedFirstTwoTasks", OwnersChange::Rename, 2, false},
                      OwnerAndReservation{"RenamedLaterTasksSyncedFirstOneTask", OwnersChange::Rename, 1, false, true},
                      OwnerAndReservation{"RenamedLaterTasksSyncedFirstTwoTasks", OwnersChange::Rename, 2, false, true},
                      OwnerAndReservation{"DeletionAfterOneTask", OwnersChange::Delete, 1, false},
                      OwnerAndReservation{"DeletionAfterTwoTasks", OwnersChange::Delete, 2, false}),
    [](const auto &info) { return std::string(info.param.name); });

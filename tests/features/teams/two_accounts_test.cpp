#include "app/feature_wiring.h"
#include "core/database/database_providers.h"
#include "core/db/app_database.h"
#include "core/db/sql_value.h"
#include "core/utils/toast_sink.h"
#include "features/account/account_providers.h"
#include "features/account/account_ui_providers.h"
#include "features/account/domain/auth_service.h"
#include "features/projects/domain/services/project_service.h"
#include "features/projects/presentation/project_editor_notifier.h"
#include "features/projects/presentation/projects_notifier.h"
#include "features/projects/project_providers.h"
#include "features/projects/project_write_block.h"
#include "features/tasks/presentation/task_tree_providers.h"
#include "features/teams/domain/app_link_usecases.h"
#include "features/teams/presentation/invite_notifier.h"
#include "features/teams/team_providers.h"
#include "app/app_link_receiver.h"
#include "core/providers/qml_container.h"
#include "core/utils/toasts.h"
#include "features/scopes/domain/scope_service.h"
#include "features/scopes/scope_providers.h"
#include "support/qml_harness.h"
#include "support/standin/standin_sync.h"
#include "support/temp_app_data.h"
#include "team_device.h"
#include "team_fixture.h"

#include <QTemporaryDir>

using namespace tovrin;
using namespace tovrin::test;

namespace {

class TwoAccountsTest : public TeamFixture {
protected:
    // Belongs to the fixture and not to the test body, so the folder outlives both devices, which
    // are locals of the test and keep their database files in it.
    QTemporaryDir dir;
};

} // namespace

TEST_F(TwoAccountsTest, AViewerJoinsByLinkIsRefusedThenContributes) {
    server.accounts().createAccount(QStringLiteral("olive@example.com"), kTwoAccountsPassword, QStringLiteral("Olive"));
    // The session is kept for its user id, because changeRole at the end addresses the member by
    // id and not by e-mail address.
    const QJsonObject guestSession = server.accounts().createAccount(QStringLiteral("gus@example.com"), kTwoAccountsPassword);
    const QString guestId = guestSession.value(QStringLiteral("userId")).toString();
    Device owner(server, dir.filePath(QStringLiteral("owner.sqlite")));
    Device guest(server, dir.filePath(QStringLiteral("guest.sqlite")));
    owner.signIn(QStringLiteral("olive@example.com"));
    guest.signIn(QStringLiteral("gus@example.com"));
    QStringList links;
    // Set before the invite is sent, since the link is read from this list later and from nowhere
    // else.
    server.teams().setLinkSink([&](const QString &, const QString &link) { links.append(link); });

    // The owner makes a project on the projects page, syncs it and invites Gus as a viewer.
    auto &ownerProjects = owner.container->read(projectsNotifierProvider);
    ASSERT_TRUE(await(ownerProjects.createProject(QColor(0xFF2563EB), QString(), QStringLiteral("Website"), {})));
    // The id is read back from the table, as the result of createProject is used just as success
    // or failure. The query has no WHERE clause: it relies on this being the one project in a
    // fresh database. A missing row becomes an empty string, which the next check catches.
    const QString projectId = await(owner.database->read([](db::Connection &c) {
        return db::textFromSql(c.scalar(QStringLiteral("SELECT id FROM projects"))).value_or(QString());
    }));
    ASSERT_FALSE(projectId.isEmpty());
    // A version and a phase of it, for the viewer to try to change.
    auto &plans = owner.container->read(scopeServiceProvider);
    const ProjectVersion version = await(plans.createVersion(std::nullopt, QStringLiteral("1.0"), projectId));
    const ProjectScope scope = await(plans.createScope(QStringLiteral("Launch"), projectId));
    // The phase needs the ids of both the scope and the version, so it is made last. The version
    // and phase ids also name the buttons clicked further down.
    const ScopePhase phase = await(plans.createPhase(std::nullopt, QStringLiteral("Design"), scope.id(), version.id()));
    // Until this sync the project, version and phase exist on the owner's device alone; the
    // guest's resync after accepting can bring in just what the server holds.
    owner.sync();
    const TeamResult sent = await(owner.container->read(teamServiceProvider)
                                      .invite(QStringLiteral("gus@example.com"), projectId, QStringLiteral("Website"),
                                              ProjectRole::viewer));
    ASSERT_TRUE(sent.ok()) << sent.error.value_or(QString()).toStdString();
    // Guards links.first() below, and would also catch an invite that sent its link twice.
    ASSERT_EQ(links.size(), 1);

    // A second start of the program hands the link to the copy already running.
    auto &receiver = guest.container->read(appLinkReceiverProvider);
    std::optional<QString> opened;
    // Subscribed before the arguments arrive. The list handed over starts with a switch, so the
    // receiver has to pick the link out from among the arguments.
    receiver.subscribe([&](const QUrl &uri) { opened = AppLinkUsecases::inviteToken(uri); });
    receiver.receiveArguments({QStringLiteral("--new-instance"), links.first()});
    ASSERT_TRUE(opened.has_value());
    // The notifier is keyed by the token taken from the link. Its page becomes "pending" through
    // load, so load has to finish before the page and the sentences are read.
    auto invite = guest.container->get(inviteNotifierProvider, *opened);
    await(invite->load());
    ASSERT_EQ(invite->page(), QStringLiteral("pending"));
    EXPECT_EQ(invite->roleSentence(), QStringLiteral("Olive invited you as a viewer."));
    EXPECT_EQ(invite->relationship(), QStringLiteral("primary"));
    await(invite->accept());
    EXPECT_EQ(invite->page(), QStringLiteral("accepted"));
    // Accepting finishes before the project and the roles are in place; they come in while the
    // event loop runs, which is why this polls instead of checking once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return guest.project(projectId).has_value() && !guest.roles->loading(); }, kHangLimitMs))
        << "the resync brings the project in";
    // Compares the whole map, so a role for some second project would fail here just as a wrong
    // role would.
    ASSERT_TRUE(QTest::qWaitFor([&] { return guest.roles->snapshot()->roles() == ProjectRoles{{projectId, ProjectRole::viewer}}; }, kHangLimitMs));

    // As a viewer every change is refused before anything is written.
    auto block = guest.container->get(projectWriteBlockProvider, projectId);
    EXPECT_EQ(block->banner(), TeamUsecases::kViewOnlyReason);
    // A baseline: entries that were waiting before the attempts are not held against them, and the
    // same number must come out after the last refusal.
    const qint64 pendingBefore = guest.pending();
    EXPECT_EQ(guest.rename(projectId, QStringLiteral("Renamed by Gus")), ProjectWriteBlock::kToast);
    auto &tree = guest.container->read(taskTreeNotifierProvider, projectId);
    tree.addTask(QStringLiteral("A task from Gus"));
    // Unlike rename, addTask hands back no refusal, so the outcome is read from the notifier's
    // error text once it appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.errorText() == ProjectWriteBlock::kToast; }, kHangLimitMs));
    // The message alone would not show that nothing was written, so the stored name and the task
    // table are checked as well.
    EXPECT_EQ(guest.project(projectId)->name(), QStringLiteral("Website"));
    EXPECT_EQ(guest.count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);

    // The same through the phase and version screens: each refusal is told as a toast.
    ASSERT_TRUE(QTest::qWaitFor([&] { return guest.text(QStringLiteral("SELECT status FROM scope_phases")) == QStringLiteral("planned"); }, kHangLimitMs));
    {
        auto ui = guest.open(QStringLiteral("ScopesView.qml"), projectId);
        ASSERT_NE(ui, nullptr);
        ASSERT_TRUE(ui->waitForItem(QStringLiteral("phase-finish-") + phase.id()));
        ui->settle(300);
        // The finish button is offered to a viewer too; the refusal comes when the sheet behind it
        // is confirmed.
        ASSERT_TRUE(ui->click(QStringLiteral("phase-finish-") + phase.id()));
        ASSERT_TRUE(ui->waitForItem(QStringLiteral("finish-phase-sheet")));
        ui->settle(300);
        ASSERT_TRUE(ui->click(QStringLiteral("finish-phase-confirm")));
        ASSERT_TRUE(ui->waitFor([&] { return guest.toast() == ProjectWriteBlock::kToast; }));
        ui->saveScreenshot(QStringLiteral("two-accounts-viewer-phase-refused"));
    }
    EXPECT_EQ(guest.text(QStringLiteral("SELECT status FROM scope_phases")), QStringLiteral("planned"));
    // The refusal awaited on the next screen has the same text. With this toast still up, that
    // later wait would succeed at once without the version editor having refused anything.
    QMetaObject::invokeMethod(guest.container->get(toastsProvider).get(), "dismiss");
    {
        auto ui = guest.open(QStringLiteral("VersionsScreen.qml"), projectId);
        ASSERT_NE(ui, nullptr);
        ASSERT_TRUE(ui->waitForItem(QStringLiteral("version-edit-") + version.id()));
        // The button stays in the item tree and is hidden there, so its visibility is checked and
        // not its absence.
        EXPECT_FALSE(ui->find(QStringLiteral("new-version"))->isVisible()) << "a viewer is offered no new version";
        ui->settle(300);
        ASSERT_TRUE(ui->click(QStringLiteral("version-edit-") + version.id()));
        ASSERT_TRUE(ui->waitForItem(QStringLiteral("version-editor-sheet")));
        ui->settle(300);
        QQuickItem *name = ui->find(QStringLiteral("version-name-input"));
        ASSERT_NE(name, nullptr);
        name->forceActiveFocus();
        // The field already holds "1.0"; selecting it makes the typed "2.0" replace the old name
        // instead of being added to it.
        QTest::keySequence(ui->window(), QKeySequence::SelectAll);
        ui->typeText(QStringLiteral("2.0"));
        ASSERT_TRUE(ui->click(QStringLiteral("version-save")));
        ASSERT_TRUE(ui->waitFor([&] { return guest.toast() == ProjectWriteBlock::kToast; }));
        ui->saveScreenshot(QStringLiteral("two-accounts-viewer-version-refused"));
    }
    EXPECT_EQ(guest.text(QStringLiteral("SELECT name FROM versions")), QStringLiteral("1.0"));
    EXPECT_EQ(guest.pending(), pendingBefore) << "nothing waits to be pushed";
    // The sync below still runs, but with no new change waiting it must leave the number of calls
    // to the push route as it was.
    const int pushes = server.callCount(StandInSync::kPushRoute);
    guest.sync();
    EXPECT_EQ(server.callCount(StandInSync::kPushRoute), pushes) << "nothing was pushed";

    // The owner makes Gus a contributor; after the next sync his rename reaches the owner.
    ASSERT_TRUE(await(owner.container->read(teamServiceProvider).changeRole(projectId, ProjectRole::contributor, guestId)).ok());
    guest.sync();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return guest.roles->snapshot()->roles() == ProjectRoles{{projectId, ProjectRole::contributor}}; }, kHangLimitMs));
    // This is the same block object that refused as a viewer, so it has to follow the role without
    // being fetched again.
    EXPECT_FALSE(block->blocked());
    // An empty result means the rename was accepted; a refused one returned the toast text above.
    ASSERT_EQ(guest.rename(projectId, QStringLiteral("Website 2")), std::nullopt);
    ASSERT_EQ(guest.project(projectId)->name(), QStringLiteral("Website 2"));
    // The guest syncs first to push the rename, then the owner to fetch it. The other way round
    // the owner would still see "Website".
    guest.sync();
    owner.sync();
    EXPECT_EQ(owner.project(projectId)->name(), QStringLiteral("Website 2"));
}

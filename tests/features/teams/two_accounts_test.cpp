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
#include "team_fixture.h"

#include <QTemporaryDir>

using namespace tovrin;
using namespace tovrin::test;

namespace {

const QString kTwoAccountsPassword = QStringLiteral("password-1");

class RecordedToasts final : public ToastSink {
public:
    void showError(const QString &m) override { errors.append(m); }
    QStringList errors;
};

// One running copy of the program: its own profile folder, database and session, wired as the
// program wires itself, talking to the shared stand-in.
struct Device {
    Device(StandInServer &server, const QString &file) {
        local = std::make_shared<LocalDatabase>();
        await(local->init());
        db::AppDatabase::Options options;
        options.path = file;
        database = std::make_shared<db::AppDatabase>(options);
        std::vector<ProviderOverride> overrides = featureWiring();
        const QString base = server.baseUrl();
        overrides.push_back(ProviderOverride::of(appDatabaseProvider, database));
        overrides.push_back(ProviderOverride::of(localDatabaseProvider, local));
        overrides.push_back(ProviderOverride::of(toastSinkProvider, std::static_pointer_cast<ToastSink>(toasts)));
        overrides.push_back(ProviderOverride::with<ApiClient>(tovrinApiClientProvider, [base](ProviderContainer &c) {
            return makeTovrinApiClient(base, c.get(sessionManagerProvider));
        }));
        overrides.push_back(ProviderOverride::with<ApiClient>(authApiClientProvider, [base](ProviderContainer &c) {
            return makeAuthApiClient(base, c.get(sessionStoreProvider));
        }));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        roles = container->get(projectRolesProvider);
    }

    // As the sign-in page does: the account takes this device's data, then the status hears of it.
    // Storing a session alone leaves the data with no owner, and every cycle is skipped.
    void signIn(const QString &email) {
        await(container->read(authServiceProvider).signIn(email, kTwoAccountsPassword));
        await(status().onSessionChanged());
    }
    SyncStatusNotifier &status() { return container->read(syncStatusProvider); }
    void sync() {
        // A cycle the status started on its own (after the sign-in, after an edit) ends first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !status().syncing(); }, 10000));
        ASSERT_TRUE(await(status().syncNow()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !roles->loading(); }, 5000));
    }
    std::optional<Project> project(const QString &id) { return await(container->read(projectServiceProvider).findById(id)); }
    // A page of this copy, as the program shows it: its toasts are this copy's.
    std::unique_ptr<QmlHarness> open(const QString &qml, const QString &projectId) {
        auto ui = std::make_unique<QmlHarness>();
        installContainer(ui->engine(), &ui->engine(), *container);
        Toasts::installFor(ui->engine(), container->get(toastsProvider).get());
        if (!ui->load(QUrl(QStringLiteral("qrc:/Tovrin/Scopes/qml/") + qml), {{"projectId", projectId}}, {720, 900}))
            return nullptr;
        return ui;
    }
    QString toast() { return container->get(toastsProvider)->message(); }
    QString text(const QString &sql) {
        return db::textFromSql(await(database->read([sql](db::Connection &c) { return c.scalar(sql); }))).value_or(QString());
    }
    qint64 count(const QString &sql) {
        return db::integerFromSql(await(database->read([sql](db::Connection &c) { return c.scalar(sql); }))).value_or(-1);
    }
    qint64 pending() { return count(QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE synced_rev < rev")); }
    // A rename through the project editor sheet's state holder, opened once the projects page
    // lists the project: the sentence the sheet shows as a toast, or nothing when saved.
    std::optional<QString> rename(const QString &projectId, const QString &name) {
        auto &projects = container->read(projectsNotifierProvider);
        EXPECT_TRUE(QTest::qWaitFor([&] { return projects.state().byId(projectId).has_value(); }, 5000));
        ProjectEditorNotifier editor;
        editor.setProjects(&projects);
        editor.setProjectId(projectId);
        editor.componentComplete();
        EXPECT_TRUE(editor.editing());
        return await(editor.submit(name, editor.initialDescription()));
    }

    TempAppData appData;
    std::shared_ptr<LocalDatabase> local;
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<RecordedToasts> toasts = std::make_shared<RecordedToasts>();
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<ProjectRolesLoader> roles;
};

class TwoAccountsTest : public TeamFixture {
protected:
    QTemporaryDir dir;
};

} // namespace

TEST_F(TwoAccountsTest, AViewerJoinsByLinkIsRefusedThenContributes) {
    server.accounts().createAccount(QStringLiteral("olive@example.com"), kTwoAccountsPassword, QStringLiteral("Olive"));
    const QJsonObject guestSession = server.accounts().createAccount(QStringLiteral("gus@example.com"), kTwoAccountsPassword);
    const QString guestId = guestSession.value(QStringLiteral("userId")).toString();
    Device owner(server, dir.filePath(QStringLiteral("owner.sqlite")));
    Device guest(server, dir.filePath(QStringLiteral("guest.sqlite")));
    owner.signIn(QStringLiteral("olive@example.com"));
    guest.signIn(QStringLiteral("gus@example.com"));
    QStringList links;
    server.teams().setLinkSink([&](const QString &, const QString &link) { links.append(link); });

    // The owner makes a project on the projects page, syncs it and invites Gus as a viewer.
    auto &ownerProjects = owner.container->read(projectsNotifierProvider);
    ASSERT_TRUE(await(ownerProjects.createProject(QColor(0xFF2563EB), QString(), QStringLiteral("Website"), {})));
    const QString projectId = await(owner.database->read([](db::Connection &c) {
        return db::textFromSql(c.scalar(QStringLiteral("SELECT id FROM projects"))).value_or(QString());
    }));
    ASSERT_FALSE(projectId.isEmpty());
    // A version and a phase of it, for the viewer to try to change.
    auto &plans = owner.container->read(scopeServiceProvider);
    const ProjectVersion version = await(plans.createVersion(std::nullopt, QStringLiteral("1.0"), projectId));
    const ProjectScope scope = await(plans.createScope(QStringLiteral("Launch"), projectId));
    const ScopePhase phase = await(plans.createPhase(std::nullopt, QStringLiteral("Design"), scope.id(), version.id()));
    owner.sync();
    const TeamResult sent = await(owner.container->read(teamServiceProvider)
                                      .invite(QStringLiteral("gus@example.com"), projectId, QStringLiteral("Website"),
                                              ProjectRole::viewer));
    ASSERT_TRUE(sent.ok()) << sent.error.value_or(QString()).toStdString();
    ASSERT_EQ(links.size(), 1);

    // A second start of the program hands the link to the copy already running.
    auto &receiver = guest.container->read(appLinkReceiverProvider);
    std::optional<QString> opened;
    receiver.subscribe([&](const QUrl &uri) { opened = AppLinkUsecases::inviteToken(uri); });
    receiver.receiveArguments({QStringLiteral("--new-instance"), links.first()});
    ASSERT_TRUE(opened.has_value());
    auto invite = guest.container->get(inviteNotifierProvider, *opened);
    await(invite->load());
    ASSERT_EQ(invite->page(), QStringLiteral("pending"));
    EXPECT_EQ(invite->roleSentence(), QStringLiteral("Olive invited you as a viewer."));
    EXPECT_EQ(invite->relationship(), QStringLiteral("primary"));
    await(invite->accept());
    EXPECT_EQ(invite->page(), QStringLiteral("accepted"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return guest.project(projectId).has_value() && !guest.roles->loading(); }, 10000))
        << "the resync brings the project in";
    ASSERT_TRUE(QTest::qWaitFor([&] { return guest.roles->snapshot()->roles() == ProjectRoles{{projectId, ProjectRole::viewer}}; },
                                5000));

    // As a viewer every change is refused before anything is written.
    auto block = guest.container->get(projectWriteBlockProvider, projectId);
    EXPECT_EQ(block->banner(), TeamUsecases::kViewOnlyReason);
    const qint64 pendingBefore = guest.pending();
    EXPECT_EQ(guest.rename(projectId, QStringLiteral("Renamed by Gus")), ProjectWriteBlock::kToast);
    auto &tree = guest.container->read(taskTreeNotifierProvider, projectId);
    tree.addTask(QStringLiteral("A task from Gus"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.errorText() == ProjectWriteBlock::kToast; }, 5000));
    EXPECT_EQ(guest.project(projectId)->name(), QStringLiteral("Website"));
    EXPECT_EQ(guest.count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 0);

    // The same through the phase and version screens: each refusal is told as a toast.
    ASSERT_TRUE(QTest::qWaitFor([&] { return guest.text(QStringLiteral("SELECT status FROM scope_phases")) == QStringLiteral("planned"); },
                                5000));
    {
        auto ui = guest.open(QStringLiteral("ScopesView.qml"), projectId);
        ASSERT_NE(ui, nullptr);
        ASSERT_TRUE(ui->waitForItem(QStringLiteral("phase-finish-") + phase.id()));
        ui->settle(300);
        ASSERT_TRUE(ui->click(QStringLiteral("phase-finish-") + phase.id()));
        ASSERT_TRUE(ui->waitForItem(QStringLiteral("finish-phase-sheet")));
        ui->settle(300);
        ASSERT_TRUE(ui->click(QStringLiteral("finish-phase-confirm")));
        ASSERT_TRUE(ui->waitFor([&] { return guest.toast() == ProjectWriteBlock::kToast; }));
        ui->saveScreenshot(QStringLiteral("two-accounts-viewer-phase-refused"));
    }
    EXPECT_EQ(guest.text(QStringLiteral("SELECT status FROM scope_phases")), QStringLiteral("planned"));
    QMetaObject::invokeMethod(guest.container->get(toastsProvider).get(), "dismiss");
    {
        auto ui = guest.open(QStringLiteral("VersionsScreen.qml"), projectId);
        ASSERT_NE(ui, nullptr);
        ASSERT_TRUE(ui->waitForItem(QStringLiteral("version-edit-") + version.id()));
        EXPECT_FALSE(ui->find(QStringLiteral("new-version"))->isVisible()) << "a viewer is offered no new version";
        ui->settle(300);
        ASSERT_TRUE(ui->click(QStringLiteral("version-edit-") + version.id()));
        ASSERT_TRUE(ui->waitForItem(QStringLiteral("version-editor-sheet")));
        ui->settle(300);
        QQuickItem *name = ui->find(QStringLiteral("version-name-input"));
        ASSERT_NE(name, nullptr);
        name->forceActiveFocus();
        QTest::keySequence(ui->window(), QKeySequence::SelectAll);
        ui->typeText(QStringLiteral("2.0"));
        ASSERT_TRUE(ui->click(QStringLiteral("version-save")));
        ASSERT_TRUE(ui->waitFor([&] { return guest.toast() == ProjectWriteBlock::kToast; }));
        ui->saveScreenshot(QStringLiteral("two-accounts-viewer-version-refused"));
    }
    EXPECT_EQ(guest.text(QStringLiteral("SELECT name FROM versions")), QStringLiteral("1.0"));
    EXPECT_EQ(guest.pending(), pendingBefore) << "nothing waits to be pushed";
    const int pushes = server.callCount(StandInSync::kPushRoute);
    guest.sync();
    EXPECT_EQ(server.callCount(StandInSync::kPushRoute), pushes) << "nothing was pushed";

    // The owner makes Gus a contributor; after the next sync his rename reaches the owner.
    ASSERT_TRUE(await(owner.container->read(teamServiceProvider).changeRole(projectId, ProjectRole::contributor, guestId)).ok());
    guest.sync();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return guest.roles->snapshot()->roles() == ProjectRoles{{projectId, ProjectRole::contributor}}; }, 5000));
    EXPECT_FALSE(block->blocked());
    ASSERT_EQ(guest.rename(projectId, QStringLiteral("Website 2")), std::nullopt);
    ASSERT_EQ(guest.project(projectId)->name(), QStringLiteral("Website 2"));
    guest.sync();
    owner.sync();
    EXPECT_EQ(owner.project(projectId)->name(), QStringLiteral("Website 2"));
}

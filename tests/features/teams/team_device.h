#pragma once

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
#include "features/teams/team_providers.h"
#include "core/providers/qml_container.h"
#include "core/utils/toasts.h"
#include "support/qml_harness.h"
#include "support/temp_app_data.h"
#include "team_fixture.h"

namespace tovrin::test {

const QString kTwoAccountsPassword = QStringLiteral("password-1");

class RecordedToasts final : public ToastSink {
public:
    void showError(const QString &m) override { errors.append(m); }
    void showInfo(const QString &m) override { infos.append(m); }
    void showInfoInFull(const QString &m) override {
        infos.append(m);
        wholeInfos.append(m);
    }
    QStringList errors;
    QStringList infos;
    // Those shown whole, without a line limit.
    QStringList wholeInfos;
};

// One running copy of the program: its own profile folder, database and session, wired as the
// program wires itself, talking to the shared stand-in.
struct Device {
    // A run of this copy that ended: its data folder and the preferences in it, for the next run.
    struct Left {
        std::shared_ptr<TempAppData> folder;
        std::shared_ptr<LocalDatabase> local;
    };
    Left leave() { return {appData, local}; }

    // Ends as the program's process does: its database is closed before the next run opens it.
    ~Device() {
        const std::weak_ptr<db::AppDatabase> file = database;
        roles.reset();
        container.reset();
        database.reset();
        // What the run left queued (a stream's read, a cycle's last step) lets go of it as the
        // event loop delivers it.
        const bool closed = QTest::qWaitFor([&] { return file.expired(); }, kHangLimitMs);
        EXPECT_TRUE(closed) << "the database of a run that ended is still open";
    }

    // `earlier`: what an earlier run of this copy left (a restart); a fresh folder without it.
    // `more`: overrides of the test's own, after the program's.
    Device(StandInServer &server, const QString &file, Left earlier = {}, std::vector<ProviderOverride> more = {})
        : appData(earlier.folder ? earlier.folder : std::make_shared<TempAppData>()) {
        local = earlier.local;
        if (!local) {
            local = std::make_shared<LocalDatabase>();
            await(local->init());
        }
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
        for (ProviderOverride &o : more)
            overrides.push_back(std::move(o));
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return !status().syncing(); }, kHangLimitMs));
        ASSERT_TRUE(await(status().syncNow()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !roles->loading(); }, kHangLimitMs));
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
        EXPECT_TRUE(QTest::qWaitFor([&] { return projects.state().byId(projectId).has_value(); }, kHangLimitMs));
        ProjectEditorNotifier editor;
        editor.setProjects(&projects);
        editor.setProjectId(projectId);
        editor.componentComplete();
        EXPECT_TRUE(editor.editing());
        return await(editor.submit(name, editor.initialDescription()));
    }

    std::shared_ptr<TempAppData> appData;
    std::shared_ptr<LocalDatabase> local;
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<RecordedToasts> toasts = std::make_shared<RecordedToasts>();
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<ProjectRolesLoader> roles;
};

} // namespace tovrin::test

#pragma once

#include "core/providers/qml_container.h"
#include "core/router/router.h"
#include "core/sync/sync_status_notifier.h"
#include "core/theme/app_fonts.h"
#include "core/utils/links.h"
#include "core/utils/toasts.h"
#include "features/repos/presentation/repos_notifier.h"
#include "features/repos/presentation/repos_screen_state.h"
#include "repos_fixture.h"
#include "support/qml_harness.h"

#include <QQmlProperty>

namespace tovrin::test {

// The repositories fixture with what the Repositories tab reads besides the service: a sync
// status the test signs in and out, the GitHub returns, a browser that records what it was asked
// to open, and the toasts.
class ReposScreenFixture : public ReposFixture {
protected:
    class ScriptedSync : public SyncStatusNotifier {
    public:
        void signIn(const QString &email = QStringLiteral("ada@example.com")) {
            SyncStatusState s;
            s.activity = SyncActivity::Idle;
            s.email = email;
            setState(s);
        }
        void signOut() { setState(SyncStatusState{}); }
        // Started, with the stored session not read yet or its read failed.
        void accountRead(SyncAccountRead read) {
            SyncStatusState s;
            s.accountRead = read;
            setState(s);
        }
    };

    class RecordingLauncher : public UrlLauncher {
    public:
        QCoro::Task<bool> launch(const QUrl &url, LaunchMode) override {
            opened << url;
            co_return opens;
        }
        QList<QUrl> opened;
        bool opens = true;
    };

    void SetUp() override {
        ReposFixture::SetUp();
        syncStatus->signIn();
        QObject::connect(&toasts, &Toasts::toastChanged, &toasts, [this] { shown << toasts.message(); });
    }

    // Made on first use, as the program's provider does.
    std::shared_ptr<ReposNotifier> theNotifier() {
        if (!notifier) {
            notifier = std::make_shared<ReposNotifier>(service, container->get(projectServiceProvider), tasks);
            notifier->followAccount(syncStatus.get());
        }
        return notifier;
    }

    ReposScreenState::Sources sources() {
        ReposScreenState::Sources s;
        s.notifier = [this] { return theNotifier(); };
        s.returns = returns;
        s.syncStatus = syncStatus;
        s.projects = container->get(projectServiceProvider);
        s.launcher = launcher;
        s.toasts = std::shared_ptr<Toasts>(&toasts, [](Toasts *) {});
        return s;
    }
    std::unique_ptr<ReposScreenState> screen() {
        auto state = std::make_unique<ReposScreenState>();
        state->start(sources());
        return state;
    }
    // The notifier has its first lists and the authorised list.
    bool settled() {
        return QTest::qWaitFor([&] {
            return notifier && notifier->state().status != ReposStatus::loading && !notifier->state().isLoadingAccess;
        }, kHangLimitMs);
    }
    // The container the QML screen reads.
    std::unique_ptr<ProviderContainer> screenContainer() {
        return std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            ProviderOverride::of(appDatabaseProvider, database),
            ProviderOverride::of(projectRolesSnapshotProvider, roles),
            ProviderOverride::of(githubRepositoryProvider, github),
            ProviderOverride::of(repoServiceProvider, service),
            ProviderOverride::with(reposNotifierProvider, [this](ProviderContainer &) { return theNotifier(); }),
            ProviderOverride::of(githubAuthorizationReturnProvider, returns),
            ProviderOverride::of<SyncStatusNotifier>(syncStatusProvider, syncStatus),
            ProviderOverride::of<UrlLauncher>(urlLauncherProvider, launcher),
            ProviderOverride::with(toastsProvider, [this](ProviderContainer &) {
                return std::shared_ptr<Toasts>(&toasts, [](Toasts *) {});
            })});
    }

    QString lastToast() const { return toasts.message(); }

    std::shared_ptr<ScriptedSync> syncStatus = std::make_shared<ScriptedSync>();
    std::shared_ptr<GitHubAuthorizationReturnNotifier> returns = std::make_shared<GitHubAuthorizationReturnNotifier>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    Toasts toasts{nullptr};
    // Every toast asked for, in order.
    QStringList shown;
    std::shared_ptr<ReposNotifier> notifier;
};

} // namespace tovrin::test

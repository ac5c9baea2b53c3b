#pragma once

#include "app/feature_wiring.h"
#include "core/database/database_providers.h"
#include "core/database/device_storage_service.h"
#include "core/database/local_data_clearer.h"
#include "core/database/local_database.h"
#include "core/database/preferences_service.h"
#include "core/utils/toast_sink.h"
#include "core/sync/sync_status_notifier.h"
#include "core/sync/sync_fixture.h"
#include "core/utils/network_status_service.h"
#include "features/account/account_providers.h"
#include "features/account/account_ui_providers.h"
#include "features/account/presentation/auth_notifier.h"
#include "support/coro.h"
#include "support/patience.h"
#include "support/standin/standin_accounts.h"
#include "support/standin/standin_server.h"
#include "support/temp_app_data.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace tovrin::test {

inline const QString kAuthRoutes = QStringLiteral("POST /api/v1/tovrin/auth");
inline QString authRoute(const char *path) { return kAuthRoutes + QString::fromUtf8(path); }

// The local data reset, as the settings feature would provide it: counts its runs, notes what
// the device looked like at that moment, and fails when told.
class FakeLocalData : public LocalDataClearer {
public:
    QCoro::Task<void> clear() override {
        ++runs;
        if (onClear)
            onClear();
        if (failWith)
            throw LocalDataClearError(failWith->toStdString());
        co_return;
    }
    int runs = 0;
    std::optional<QString> failWith;
    std::function<void()> onClear;
};

// Toasts as the frame would show them.
class RecordingToasts : public ToastSink {
public:
    void showSuccess(const QString &m) override { shown << m; }
    void showInfo(const QString &m) override { shown << m; }
    void showInfoInFull(const QString &m) override { shown << m; }
    void showError(const QString &m) override { shown << m; }
    QStringList shown;
};

// The account feature wired as the app wires it, over a real database and one stand-in server.
// `restart()` builds a new container on the same device storage and database, as a new start
// of the program would.
class AuthFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        device = std::make_unique<SyncDevice>(dir.filePath(QStringLiteral("tovrin.sqlite")));
        await(preferences->init());
        build();
    }

    void TearDown() override {
        container.reset();
        // A status read that the last step started must finish before the database goes, or its
        // worker is still opening the file while the process exits.
        if (device)
            await(device->database->read([](db::Connection &) { return 0; }));
        QCoreApplication::processEvents();
    }

    void build() {
        std::vector<ProviderOverride> overrides = featureWiring();
        overrides.push_back(ProviderOverride::of(deviceStorageProvider, storage));
        overrides.push_back(ProviderOverride::of(appDatabaseProvider, device->database));
        overrides.push_back(ProviderOverride::of(localDatabaseProvider, preferences));
        overrides.push_back(ProviderOverride::of(connectivityProvider, std::shared_ptr<NetworkStatusService>()));
        overrides.push_back(ProviderOverride::of(localDataServiceProvider, std::static_pointer_cast<LocalDataClearer>(localData)));
        overrides.push_back(ProviderOverride::of(toastSinkProvider, toastSink ? toastSink : std::static_pointer_cast<ToastSink>(toasts)));
        if (sessionStore)
            overrides.push_back(ProviderOverride::of(sessionStoreProvider, sessionStore));
        const QString base = server.baseUrl();
        const ApiClientLimits limits = clientLimits;
        overrides.push_back(ProviderOverride::with<ApiClient>(authApiClientProvider, [base, limits](ProviderContainer &c) {
            return makeAuthApiClient(base, c.get(sessionStoreProvider), limits);
        }));
        overrides.push_back(ProviderOverride::with<ApiClient>(tovrinApiClientProvider, [base, limits](ProviderContainer &c) {
            return makeTovrinApiClient(base, c.get(sessionManagerProvider), limits);
        }));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    void restart() {
        container.reset();
        build();
    }

    AuthService &service() { return *container->get(authServiceProvider); }
    AuthNotifier &notifier() { return *container->get(authFormProvider); }
    SyncStatusNotifier &syncStatus() { return *container->get(syncStatusProvider); }
    std::optional<AuthSession> storedSession() { return await(container->get(sessionManagerProvider)->currentSession()); }
    SyncSessionState syncState() { return await(device->local->readState()); }

    // The code the stand-in sent for the address.
    QString codeFor(const QString &email) { return server.accounts().lastCode(email).value_or(QString()); }

    // Runs the event loop until the notifier is idle again.
    bool settled(int timeoutMs = test::kHangLimitMs) {
        QElapsedTimer timer;
        timer.start();
        while (notifier().busy() && timer.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !notifier().busy();
    }

    // The data folder: its preferences box beside the database.
    TempAppData appData;
    QTemporaryDir dir;
    StandInServer server;
    std::unique_ptr<SyncDevice> device;
    std::shared_ptr<LocalDatabase> preferences = std::make_shared<LocalDatabase>();
    std::shared_ptr<DeviceStorageService> storage = DeviceStorageService::memoryOnly();
    std::shared_ptr<FakeLocalData> localData = std::make_shared<FakeLocalData>();
    std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
    // Set before build() to send the toasts somewhere else than `toasts`.
    std::shared_ptr<ToastSink> toastSink;
    ApiClientLimits clientLimits;
    // Set before build() to keep the session somewhere of the test's choosing.
    std::shared_ptr<SessionStore> sessionStore;
    std::unique_ptr<ProviderContainer> container;
};

} // namespace tovrin::test

/*
 * Builds the account's service, form notifier and flow for the user interface. The auth service
 * gets two callbacks, one that stops the sync status for a sign-out and one that computes a mark
 * of the attached files, and it is also tied to the closing signal of the work tracker. Those
 * callbacks hold weak pointers, so the service does not keep the notifier or the database alive
 * through them, and each copes with its object being gone.
 */
#include "features/account/account_ui_providers.h"

#include "core/database/local_data_clearer.h"
#include "core/db/app_database.h"
#include "core/db/statement.h"

#include <QCryptographicHash>

#include "core/utils/toast_sink.h"
#include "core/utils/work_in_flight.h"
#include "core/sync/sync_status_notifier.h"
#include "features/account/account_providers.h"
#include "features/account/presentation/auth_flow.h"
#include "features/account/presentation/auth_notifier.h"

namespace tovrin {
namespace {

// Attached files are not synced, so the change registry never sees them: every file attached or
// removed changes this.
QCoro::Task<QString> attachmentsMark(std::shared_ptr<db::AppDatabase> database) {
    auto reading = database->read([](db::Connection &c) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 count = 0;
        // The fixed order matters, as the hash depends on the order of the rows: the same files
        // read in another order would give another mark.
        db::Statement st(c.handle(), QStringLiteral("SELECT id, relative_path FROM task_attachments ORDER BY id"));
        while (st.step()) {
            ++count;
            hash.addData(db::textFromSql(st.value(0)).value_or(QString()).toUtf8());
            // The line break keeps neighbouring values apart. Without it id "1" with path "2a" and
            // id "12" with path "a" would both feed "12a" into the hash.
            hash.addData(QByteArrayView("\n"));
            hash.addData(db::textFromSql(st.value(1)).value_or(QString()).toUtf8());
            hash.addData(QByteArrayView("\n"));
        }
        // The mark is the row count, a colon and the first 16 hex digits, that is 8 of the
        // digest's 32 bytes. Three files give "3:" and 16 digits.
        return QString::number(count) + u':' + QString::fromLatin1(hash.result().toHex().left(16));
    });
    co_return co_await reading;
}

// The program closes: a session kept in memory only goes with it, so it is ended at the account
// first, held as work the close waits for within its bound.
QCoro::Task<> endUnkeptSessionAtClose(std::weak_ptr<AuthService> service, WorkInFlight::Hold) {
    // The unnamed hold parameter lives in the coroutine's frame, so it is released when the
    // coroutine ends, on this early return as well as after the await.
    const auto kept = service.lock();
    if (!kept)
        co_return;
    auto ending = kept->endUnkeptSession();
    co_await ending;
}

} // namespace

const Provider<AuthService> authServiceProvider(QStringLiteral("authServiceProvider"), [](ProviderContainer &c) {
    std::weak_ptr<SyncStatusNotifier> status = c.get(syncStatusProvider);
    std::weak_ptr<db::AppDatabase> database = c.get(appDatabaseProvider);
    auto service = std::make_shared<AuthService>(c.get(authRepositoryProvider), c.get(sessionManagerProvider),
                                         c.get(syncServiceProvider), [status]() -> QCoro::Task<> {
                                             if (auto notifier = status.lock()) {
                                                 auto stopping = notifier->stopForSignOut();
                                                 co_await stopping;
                                             }
                                         },
                                         c.get(pendingSignOutProvider), [database]() -> QCoro::Task<QString> {
                                             const auto db = database.lock();
                                             // Without a database the mark is an empty string,
                                             // which cannot equal a computed one, as that has at
                                             // least a count and a colon.
                                             if (!db)
                                                 co_return QString();
                                             auto marking = attachmentsMark(db);
                                             co_return co_await marking;
                                         });
    const std::shared_ptr<WorkInFlight> work = c.get(workInFlightProvider);
    std::weak_ptr<AuthService> weakService = service;
    // The tracker is both sender and context, so the raw pointer to it is valid whenever the
    // handler runs. The service is captured weakly to keep the connection from extending its life.
    QObject::connect(work.get(), &WorkInFlight::closing, work.get(), [weakService, work = work.get()] {
        // The returned task is dropped, yet the coroutine runs on, as a QCoro task starts at once
        // and does not need its handle to finish.
        endUnkeptSessionAtClose(weakService, work->hold());
    });
    return service;
});

const Provider<AuthNotifier> authFormProvider(QStringLiteral("authFormProvider"), [](ProviderContainer &c) {
    AuthNotifier::Dependencies deps;
    deps.service = c.get(authServiceProvider);
    deps.syncStatus = c.get(syncStatusProvider);
    deps.toasts = c.get(toastSinkProvider);
    deps.work = c.get(workInFlightProvider);
    // The reset is read only when a sign-out clears data; the container outlives this notifier.
    ProviderContainer *container = &c;
    deps.localData = [container] { return container->get(localDataServiceProvider); };
    return std::make_shared<AuthNotifier>(std::move(deps), nullptr);
});

const Provider<AuthFlow> authFlowProvider(QStringLiteral("authFlowProvider"), [](ProviderContainer &c) {
    return std::make_shared<AuthFlow>(c.get(syncStatusProvider), nullptr);
});

} // namespace tovrin

#include "core/platform/credential_store_keychain.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

#ifndef Q_OS_WIN
#include <dlfcn.h>
#endif

namespace tovrin {
namespace {

// A job left to answer after its limit deletes itself once it finishes, never before.
struct DeleteLater {
    void operator()(QKeychain::Job *job) const {
        if (!job->autoDelete())
            job->deleteLater();
    }
};

template <class Job>
std::unique_ptr<Job, DeleteLater> makeJob(const QString &service, const QString &key) {
    std::unique_ptr<Job, DeleteLater> job(new Job(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}


// libsecret keeps one connection to the Secret Service for the whole process, with a session
// that ends with the keyring daemon: once the daemon is started again, every call fails ("The
// session does not exist") until that connection is dropped and the next call opens a new one.
// Looked up at run time, as QtKeychain loads libsecret itself.
void dropSecretServiceConnection() {
#ifndef Q_OS_WIN
    void *secret = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!secret)
        return;
    using Disconnect = void (*)();
    if (const auto disconnect = reinterpret_cast<Disconnect>(dlsym(secret, "secret_service_disconnect")))
        disconnect();
    dlclose(secret);
#endif
}

// A failure that is none of the answers QtKeychain gives a keyring that works: the connection
// may be stale, so it is opened again and the call made once more.
bool worthAskingAfresh(QKeychain::Error error) {
    return error == QKeychain::OtherError || error == QKeychain::CouldNotDeleteEntry;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, BackendProbe probe, LockedProbe locked,
                                                 std::chrono::milliseconds answerLimit)
    : m_service(std::move(service)), m_probe(std::move(probe)), m_locked(std::move(locked)), m_answerLimit(answerLimit) {}

QCoro::Task<void> KeychainCredentialStore::run(QKeychain::Job *job, bool bounded) {
    // Started from the event loop, so its finished signal cannot fire before we listen.
    QTimer::singleShot(0, job, [job] { job->start(); });
    if (!bounded && !m_unanswered) {
        QElapsedTimer waited;
        waited.start();
        auto finished = qCoro(job, &QKeychain::Job::finished);
        co_await finished;
        // A stopped keyring fails a call only when D-Bus gives up on it (after 25 s); one that is
        // merely locked answers through its prompt, and a stale or slow one answers with an error
        // sooner, which is worth asking again.
        m_unanswered = job->error() == QKeychain::OtherError && waited.elapsed() >= kBusGivesUpMs;
        co_return;
    }
    auto finished = qCoro(job, &QKeychain::Job::finished, m_answerLimit);
    if (co_await finished) {
        m_unanswered = false;
        co_return;
    }
    // The call may still answer one day: the job then deletes itself, unread. Until then nobody
    // waits on it.
    job->setAutoDelete(true);
    throw CredentialStoreNoAnswer(QStringLiteral("The keyring did not answer."));
}

#ifndef Q_OS_WIN
namespace {

// A bus that does not answer must not hold up a sign-in for the default D-Bus timeout.
constexpr int kBusProbeTimeoutMs = 2000;

QCoro::Task<QDBusMessage> askBus(QString method, QVariantList arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(arguments);
    QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message, kBusProbeTimeoutMs);
    const QDBusMessage reply = co_await call;
    co_return reply;
}

} // namespace
#endif

QCoro::Task<bool> KeychainCredentialStore::systemHasKeyring() {
#ifdef Q_OS_WIN
    co_return true;
#else
    if (!QDBusConnection::sessionBus().isConnected())
        co_return false;
    const QStringList services{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                               QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
    for (const QString &name : services) {
        auto asked = askBus(QStringLiteral("NameHasOwner"), {name});
        const QDBusReply<bool> owned = co_await asked;
        if (owned.isValid() && owned.value())
            co_return true;
    }
    auto listed = askBus(QStringLiteral("ListActivatableNames"), {});
    const QDBusReply<QStringList> activatable = co_await listed;
    if (!activatable.isValid())
        co_return false;
    for (const QString &name : services) {
        if (activatable.value().contains(name))
            co_return true;
    }
    co_return false;
#endif
}

#ifndef Q_OS_WIN
namespace {
QCoro::Task<bool> askLockedEntryExists(QString service, QString key, int timeoutMs);
} // namespace
#endif

QCoro::Task<bool> KeychainCredentialStore::lockedEntryExists(QString service, QString key) {
#ifdef Q_OS_WIN
    Q_UNUSED(service);
    Q_UNUSED(key);
    co_return false;
#else
    auto asking = askLockedEntryExists(std::move(service), std::move(key), kBusProbeTimeoutMs);
    co_return co_await asking;
#endif
}

KeychainCredentialStore::LockedProbe KeychainCredentialStore::lockedEntryProbe(std::chrono::milliseconds limit) {
#ifdef Q_OS_WIN
    Q_UNUSED(limit);
    return lockedEntryExists;
#else
    return [limit](QString service, QString key) -> QCoro::Task<bool> {
        auto asking = askLockedEntryExists(std::move(service), std::move(key), int(limit.count()));
        co_return co_await asking;
    };
#endif
}

#ifndef Q_OS_WIN
namespace {
QCoro::Task<bool> askLockedEntryExists(QString service, QString key, int timeoutMs) {
    if (!QDBusConnection::sessionBus().isConnected())
        co_return false;
    using Attributes = QMap<QString, QString>;
    qDBusRegisterMetaType<Attributes>();
    // The attributes QtKeychain gives its Secret Service items.
    const Attributes attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}};
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                          QStringLiteral("/org/freedesktop/secrets"),
                                                          QStringLiteral("org.freedesktop.Secret.Service"),
                                                          QStringLiteral("SearchItems"));
    message.setArguments({QVariant::fromValue(attributes)});
    QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message, timeoutMs);
    const QDBusMessage reply = co_await call;
    // Another keyring (KWallet), or none that answers: nothing more is known.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        co_return false;
    co_return !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).isEmpty();
}
} // namespace
#endif

QCoro::Task<void> KeychainCredentialStore::throwIfLocked(QString key) {
    if (!m_locked)
        co_return;
    bool locked = false;
    try {
        auto asking = m_locked(m_service, key);
        locked = co_await asking;
    } catch (...) {
        // Only a clear answer counts.
    }
    if (locked)
        throw CredentialStoreLocked(QStringLiteral("The keyring is locked."));
}

QCoro::Task<void> KeychainCredentialStore::ensureBackend() {
    // A keyring missing before may have been started since: asked again.
    if (!m_backendPresent || !*m_backendPresent) {
        bool present = true;
        if (m_probe) {
            auto probed = m_probe();
            present = co_await probed;
        }
        m_backendPresent = present;
    }
    if (!*m_backendPresent)
        throw CredentialStoreUnavailable(QStringLiteral("No keyring service is running."));
}

void KeychainCredentialStore::throwIfFailed(QKeychain::Error error, const QString &errorText) {
    switch (error) {
    case QKeychain::NoError:
        return;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        throw CredentialStoreUnavailable(QStringLiteral("No protected storage is available: ") + errorText);
    default:
        throw CredentialStoreError(QStringLiteral("Protected storage failed: ") + errorText);
    }
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key) {
    auto backendChecked = ensureBackend();
    co_await backendChecked;
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    auto finished = run(job.get(), true);
    co_await finished;
    if (worthAskingAfresh(job->error())) {
        dropSecretServiceConnection();
        job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
        auto again = run(job.get(), true);
        co_await again;
    }
    if (job->error() == QKeychain::EntryNotFound) {
        auto checking = throwIfLocked(key);
        co_await checking;
        co_return std::nullopt;
    }
    throwIfFailed(job->error(), job->errorString());
    co_return job->textData();
}

QCoro::Task<void> KeychainCredentialStore::write(QString key, QString value) {
    auto backendChecked = ensureBackend();
    co_await backendChecked;
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    auto finished = run(job.get(), false);
    co_await finished;
    if (worthAskingAfresh(job->error()) && !m_unanswered) {
        dropSecretServiceConnection();
        job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
        job->setTextData(value);
        auto again = run(job.get(), false);
        co_await again;
    }
    throwIfFailed(job->error(), job->errorString());
}

QCoro::Task<void> KeychainCredentialStore::remove(QString key) {
    auto backendChecked = ensureBackend();
    co_await backendChecked;
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    auto finished = run(job.get(), false);
    co_await finished;
    if (worthAskingAfresh(job->error()) && !m_unanswered) {
        dropSecretServiceConnection();
        job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
        auto again = run(job.get(), false);
        co_await again;
    }
    if (job->error() != QKeychain::EntryNotFound)
        throwIfFailed(job->error(), job->errorString());
    // A locked collection hides the entry from the deletion: it would come back once unlocked.
    auto checking = throwIfLocked(key);
    co_await checking;
}

} // namespace tovrin

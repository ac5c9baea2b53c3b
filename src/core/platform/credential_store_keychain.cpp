#include "core/platform/credential_store_keychain.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QObject>
#include <QTimer>

#include <memory>

namespace tovrin {
namespace {

struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

template <class Job>
std::unique_ptr<Job, DeleteLater> makeJob(const QString &service, const QString &key) {
    std::unique_ptr<Job, DeleteLater> job(new Job(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// The job is started from the event loop, so its finished signal cannot fire before we listen.
QCoro::Task<void> run(QKeychain::Job *job) {
    QTimer::singleShot(0, job, [job] { job->start(); });
    auto finished = qCoro(job, &QKeychain::Job::finished);
    co_await finished;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, BackendProbe probe)
    : m_service(std::move(service)), m_probe(std::move(probe)) {}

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

QCoro::Task<void> KeychainCredentialStore::ensureBackend() {
    if (!m_backendPresent) {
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
    auto finished = run(job.get());
    co_await finished;
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    throwIfFailed(job->error(), job->errorString());
    co_return job->textData();
}

QCoro::Task<void> KeychainCredentialStore::write(QString key, QString value) {
    auto backendChecked = ensureBackend();
    co_await backendChecked;
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    auto finished = run(job.get());
    co_await finished;
    throwIfFailed(job->error(), job->errorString());
}

QCoro::Task<void> KeychainCredentialStore::remove(QString key) {
    auto backendChecked = ensureBackend();
    co_await backendChecked;
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    auto finished = run(job.get());
    co_await finished;
    if (job->error() == QKeychain::EntryNotFound)
        co_return;
    throwIfFailed(job->error(), job->errorString());
}

} // namespace tovrin

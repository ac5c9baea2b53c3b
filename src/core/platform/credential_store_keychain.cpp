#include "core/platform/credential_store_keychain.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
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

bool KeychainCredentialStore::systemHasKeyring() {
#ifdef Q_OS_WIN
    return true;
#else
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList services{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                               QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
    for (const QString &name : services) {
        if (bus.interface()->isServiceRegistered(name).value())
            return true;
    }
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    if (!activatable.isValid())
        return false;
    for (const QString &name : services) {
        if (activatable.value().contains(name))
            return true;
    }
    return false;
#endif
}

void KeychainCredentialStore::ensureBackend() {
    if (!m_backendPresent)
        m_backendPresent = m_probe ? m_probe() : true;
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
    ensureBackend();
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    throwIfFailed(job->error(), job->errorString());
    co_return job->textData();
}

QCoro::Task<void> KeychainCredentialStore::write(QString key, QString value) {
    ensureBackend();
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await run(job.get());
    throwIfFailed(job->error(), job->errorString());
}

QCoro::Task<void> KeychainCredentialStore::remove(QString key) {
    ensureBackend();
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return;
    throwIfFailed(job->error(), job->errorString());
}

} // namespace tovrin

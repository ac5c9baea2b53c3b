#include "core/platform/credential_store_keychain.h"

#include <QCoro/QCoroSignal>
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

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}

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
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    throwIfFailed(job->error(), job->errorString());
    co_return job->textData();
}

QCoro::Task<void> KeychainCredentialStore::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await run(job.get());
    throwIfFailed(job->error(), job->errorString());
}

QCoro::Task<void> KeychainCredentialStore::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return;
    throwIfFailed(job->error(), job->errorString());
}

} // namespace tovrin

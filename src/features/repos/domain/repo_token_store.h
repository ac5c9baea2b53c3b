#pragma once

#include "core/database/device_storage_service.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tovrin {

// Per-repository tokens in the device's protected storage. Nothing here writes one; they are
// only ever removed (the local data reset removes every linked repository's).
class RepoTokenStore {
public:
    virtual ~RepoTokenStore() = default;
    virtual QCoro::Task<void> deleteToken(QString connectionId) = 0;
};

class LocalRepoTokenStore final : public RepoTokenStore {
public:
    explicit LocalRepoTokenStore(std::shared_ptr<DeviceStorageService> storage) : m_storage(std::move(storage)) {}

    // "repo.token." + the connection id, under the storage's own prefix.
    static QString keyFor(const QString &connectionId) { return QStringLiteral("repo.token.") + connectionId; }

    QCoro::Task<void> deleteToken(QString connectionId) override {
        auto removing = m_storage->remove(keyFor(connectionId));
        co_await removing;
    }

private:
    std::shared_ptr<DeviceStorageService> m_storage;
};

} // namespace tovrin

#pragma once

#include "core/platform/credential_store.h"

#include <QHash>

namespace tovrin::test {

// A keyring whose collection is gone or stays locked: reads and removals work, every write is
// refused.
class RefusingKeyring : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<void> write(QString, QString) override {
        throw CredentialStoreError(QStringLiteral("Object does not exist at path /org/freedesktop/secrets/collection/login"));
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        values.remove(key);
        co_return;
    }
    QHash<QString, QString> values;
};

} // namespace tovrin::test

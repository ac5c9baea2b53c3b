#pragma once

#include "core/platform/credential_store.h"

#include <QHash>

namespace tovrin {

// Secrets kept in this process only; gone when it ends.
class InMemoryCredentialStore : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    bool contains(const QString &key) const { return m_values.contains(key); }

private:
    QHash<QString, QString> m_values;
};

} // namespace tovrin

/*
 * Keeps secrets in a hash behind the coroutine interface: nothing here waits, writing a key again
 * replaces its value, and a missing key reads as nothing.
 */
#include "core/platform/credential_store_memory.h"

namespace tovrin {

QCoro::Task<std::optional<QString>> InMemoryCredentialStore::read(QString key) {
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return it.value();
}

QCoro::Task<void> InMemoryCredentialStore::write(QString key, QString value) {
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<void> InMemoryCredentialStore::remove(QString key) {
    m_values.remove(key);
    co_return;
}

} // namespace tovrin

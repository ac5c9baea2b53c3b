#pragma once

#include "core/database/key_value_store.h"
#include "core/platform/credential_store.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>

#include <memory>
#include <optional>

namespace tovrin {

// Credentials at rest, by logical key ("auth.session", "repo.token.<id>"), each stored under
// "tovrin.device.v1." followed by the logical key. The protected form keeps them in the
// credential store and moves values that earlier versions left in the preferences box into it.
// Without protected storage on this system the service keeps them in memory only, after one
// warning; it never writes them to a file. Values are never logged.
//
// A read never mistakes a keyring that cannot be asked for one that holds nothing: without an
// answer (no keyring service, or a locked one holding the key) it throws, unless this process
// itself stored or removed the key since.
class DeviceStorageService {
public:
    static inline const QString kPhysicalPrefix = QStringLiteral("tovrin.device.v1.");

    // The protected form. `legacyBox` may be null.
    DeviceStorageService(std::shared_ptr<CredentialStore> store, std::shared_ptr<KeyValueBox> legacyBox);
    // The memory-only form.
    static std::shared_ptr<DeviceStorageService> memoryOnly();

    // Throws CredentialStoreUnavailable or CredentialStoreLocked when the keyring cannot say.
    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<void> write(QString key, QString value);
    // Removing a missing key is no error. Also tries the keyring after a memory-only fallback:
    // a keyring that failed once may still hold a value written before, and sign-out must not
    // leave it there.
    QCoro::Task<void> remove(QString key);

    bool isMemoryOnly() const { return !m_store; }

    static QString physicalKey(const QString &logicalKey) { return kPhysicalPrefix + logicalKey; }

private:
    DeviceStorageService() = default;
    void switchToMemoryOnly(const CredentialStoreUnavailable &error);
    // Moves a value found in the legacy box into `protectedStore`; without one (null), keeps it
    // in memory and leaves the box copy.
    QCoro::Task<std::optional<QString>> readLegacy(QString physical, std::shared_ptr<CredentialStore> protectedStore);

    // The keyring while it works; null once the service fell back to memory.
    std::shared_ptr<CredentialStore> m_store;
    // The keyring given at construction, kept for removals.
    std::shared_ptr<CredentialStore> m_keyring;
    std::shared_ptr<KeyValueBox> m_legacyBox;
    QHash<QString, QString> m_memory;
    // Keys removed since the fallback: they read as nothing, whatever the keyring still holds.
    QSet<QString> m_forgotten;
};

} // namespace tovrin

/*
 * Keeps credentials in the keyring and falls back to process memory when it is unavailable.
 * m_store selects the mode and goes from set to null once, while m_keyring stays, so reads and
 * removals still ask the keyring after a fallback but writes no longer do. In memory mode m_memory
 * and m_forgotten are looked at before the keyring, and a write or removal updates both. The
 * legacy box is consulted only when the keyring gave no value.
 */
#include "core/database/device_storage_service.h"

#include <exception>

#include "core/utils/app_logger.h"

namespace tovrin {

// Members are initialised in declaration order, so m_store copies the pointer before m_keyring
// moves from it.
DeviceStorageService::DeviceStorageService(std::shared_ptr<CredentialStore> store, std::shared_ptr<KeyValueBox> legacyBox)
    : m_store(store), m_keyring(std::move(store)), m_legacyBox(std::move(legacyBox)) {}

std::shared_ptr<DeviceStorageService> DeviceStorageService::memoryOnly() {
    return std::shared_ptr<DeviceStorageService>(new DeviceStorageService());
}

void DeviceStorageService::switchToMemoryOnly(const CredentialStoreUnavailable &error) {
    // Already in memory mode: this keeps the warning to one per service.
    if (!m_store)
        return;
    m_store.reset();
    AppLogger::warn(QStringLiteral("Protected storage is not available, so sign-in data is kept in memory only "
                                   "until Tovrin closes: ") +
                    QString::fromStdString(error.what()));
}

QCoro::Task<std::optional<QString>> DeviceStorageService::readLegacy(QString physical,
                                                                     std::shared_ptr<CredentialStore> protectedStore) {
    if (!m_legacyBox || !m_legacyBox->isOpen())
        co_return std::nullopt;
    const auto legacy = m_legacyBox->get(physical);
    if (!legacy)
        co_return std::nullopt;
    // An entry that is not text cannot be a credential; it is deleted and counts as absent.
    if (!legacy->isString()) {
        auto removed = m_legacyBox->remove(physical);
        co_await removed;
        co_return std::nullopt;
    }
    const QString value = legacy->toString();
    if (protectedStore) {
        // Stored safely first, so a failing write never loses the value.
        auto written = protectedStore->write(physical, value);
        co_await written;
        auto removed = m_legacyBox->remove(physical);
        co_await removed;
    } else {
        // No protected storage: keep the box copy, or the value would be gone at the next start.
        m_memory.insert(physical, value);
    }
    co_return value;
}

QCoro::Task<std::optional<QString>> DeviceStorageService::read(QString key) {
    const QString physical = physicalKey(key);
    if (!m_store) {
        // What this process stored or removed since the keyring failed stands.
        if (auto it = m_memory.constFind(physical); it != m_memory.constEnd())
            co_return it.value();
        if (m_forgotten.contains(physical))
            co_return std::nullopt;
    }
    if (m_keyring) {
        // Asked again after a fallback too: a keyring started since answers.
        auto keyring = m_keyring;
        // co_await is not allowed inside a catch handler, so the error is copied out and handled
        // after the block.
        std::optional<CredentialStoreUnavailable> unavailable;
        try {
            auto reading = keyring->read(physical);
            const std::optional<QString> value = co_await reading;
            if (value)
                co_return value;
            // The keyring answered that it holds nothing. If the move then fails as unavailable,
            // the box copy is still there, since it is removed only after the write, and the
            // fallback below finds it.
            auto legacy = readLegacy(physical, keyring);
            co_return co_await legacy;
        } catch (const CredentialStoreUnavailable &e) {
            unavailable = e;
        }
        switchToMemoryOnly(*unavailable);
        auto legacy = readLegacy(physical, nullptr);
        std::optional<QString> kept = co_await legacy;
        if (kept)
            co_return kept;
        // Whether the keyring holds a value is not known: never "nothing stored".
        throw *unavailable;
    }
    auto legacy = readLegacy(physical, nullptr);
    co_return co_await legacy;
}

QCoro::Task<void> DeviceStorageService::write(QString key, QString value) {
    const QString physical = physicalKey(key);
    if (m_store) {
        auto store = m_store;
        std::optional<CredentialStoreUnavailable> unavailable;
        try {
            auto written = store->write(physical, value);
            co_await written;
            co_return;
        } catch (const CredentialStoreUnavailable &e) {
            unavailable = e;
        }
        // Falls through, so the value that the keyring could not take is kept in memory.
        switchToMemoryOnly(*unavailable);
    }
    m_memory.insert(physical, value);
    // Stored again, so the key no longer counts as removed.
    m_forgotten.remove(physical);
}

QCoro::Task<void> DeviceStorageService::remove(QString key) {
    const QString physical = physicalKey(key);
    if (m_keyring) {
        auto keyring = m_keyring;
        std::optional<CredentialStoreUnavailable> unavailable;
        // Any other failure is held back until the memory and box copies are gone, then rethrown.
        // An unavailable keyring only causes the switch to memory and does not fail the removal.
        std::exception_ptr failed;
        try {
            auto removed = keyring->remove(physical);
            co_await removed;
        } catch (const CredentialStoreUnavailable &e) {
            unavailable = e;
        } catch (...) {
            failed = std::current_exception();
        }
        if (unavailable)
            switchToMemoryOnly(*unavailable);
        // Whatever the keyring answered, the other copies go before its failure is reported.
        if (failed) {
            m_memory.remove(physical);
            if (!m_store)
                m_forgotten.insert(physical);
            if (m_legacyBox && m_legacyBox->isOpen() && m_legacyBox->containsKey(physical)) {
                auto removed = m_legacyBox->remove(physical);
                co_await removed;
            }
            std::rethrow_exception(failed);
        }
    }
    m_memory.remove(physical);
    // Without this mark a later read would ask the keyring again and could bring the removed value
    // back.
    if (!m_store)
        m_forgotten.insert(physical);
    if (m_legacyBox && m_legacyBox->isOpen() && m_legacyBox->containsKey(physical)) {
        auto removed = m_legacyBox->remove(physical);
        co_await removed;
    }
}

} // namespace tovrin

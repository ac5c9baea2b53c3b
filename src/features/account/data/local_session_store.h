#pragma once

#include "core/database/device_storage_service.h"
#include "features/account/domain/session_store.h"

#include <functional>
#include <memory>

namespace tovrin {

// The session in device storage under "auth.session": protected storage at rest, or memory
// only when the system has none or its keyring refuses to store it (a locked or missing
// collection): a sign-in the server accepted never fails for want of a place to keep it.
class LocalSessionStore : public SessionStore {
public:
    static inline const QString kKey = QStringLiteral("auth.session");
    // The refresh tokens still to be ended at the account, as a JSON array of strings.
    static inline const QString kOwedKey = QStringLiteral("auth.revocationsOwed");

    explicit LocalSessionStore(std::shared_ptr<DeviceStorageService> storage,
                               std::function<QDateTime()> now = {});

    // Unreadable data is logged without its content, deleted, and reads as nothing.
    QCoro::Task<std::optional<AuthSession>> read() override;
    QCoro::Task<void> write(AuthSession session) override;
    QCoro::Task<void> clear() override;
    bool remembered() const override;
    QCoro::Task<QStringList> readOwedRevocations() override;
    QCoro::Task<void> writeOwedRevocations(QStringList tokens) override;

private:
    std::shared_ptr<DeviceStorageService> m_storage;
    std::function<QDateTime()> m_now;
    // The session the keyring refused to store; read before the storage.
    std::optional<AuthSession> m_unstored;
};

} // namespace tovrin

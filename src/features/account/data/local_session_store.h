#pragma once

#include "core/database/device_storage_service.h"
#include "features/account/domain/session_store.h"

#include <functional>
#include <memory>

namespace tovrin {

// The session in device storage under "auth.session": protected storage at rest, or memory
// only when the system has none.
class LocalSessionStore : public SessionStore {
public:
    static inline const QString kKey = QStringLiteral("auth.session");

    explicit LocalSessionStore(std::shared_ptr<DeviceStorageService> storage,
                               std::function<QDateTime()> now = {});

    // Unreadable data is logged without its content, deleted, and reads as nothing.
    QCoro::Task<std::optional<AuthSession>> read() override;
    QCoro::Task<void> write(AuthSession session) override;
    QCoro::Task<void> clear() override;

private:
    std::shared_ptr<DeviceStorageService> m_storage;
    std::function<QDateTime()> m_now;
};

} // namespace tovrin

#pragma once

#include "core/sync/sync_status_notifier.h"
#include "features/account/domain/session_manager.h"

#include <QString>

#include <memory>
#include <optional>

namespace tovrin {

// Who is signed in, read from the stored session. Remembers the label of the last reading
// (display name, else e-mail), for callers that cannot wait for the store; the sync status reads
// the session at start-up, after every session change and after every cycle, which keeps it fresh.
class SessionAccountSource : public SyncAccountSource {
public:
    explicit SessionAccountSource(std::shared_ptr<SessionManager> sessions) : m_sessions(std::move(sessions)) {}

    QCoro::Task<std::optional<SyncAccountInfo>> currentAccount() override;
    // Nothing while signed out or before the first reading.
    std::optional<QString> lastLabel() const { return m_label; }

private:
    std::shared_ptr<SessionManager> m_sessions;
    std::optional<QString> m_label;
};

} // namespace tovrin

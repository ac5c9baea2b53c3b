/*
 * Reads the current session and passes on its account, renewing the remembered label on the way.
 */
#include "features/account/domain/session_account_source.h"

namespace tovrin {

QCoro::Task<std::optional<SyncAccountInfo>> SessionAccountSource::currentAccount() {
    auto reading = m_sessions->currentSession();
    const std::optional<AuthSession> session = co_await reading;
    if (!session) {
        // Without this the label would still name the account that has signed out.
        m_label.reset();
        co_return std::nullopt;
    }
    // A name of blanks only gives way to the e-mail in the label, yet goes into the account info
    // as stored.
    const std::optional<QString> name =
        session->displayName && !session->displayName->trimmed().isEmpty() ? session->displayName : std::nullopt;
    m_label = name ? *name : session->email;
    co_return SyncAccountInfo{session->email, session->displayName, session->userId};
}

} // namespace tovrin

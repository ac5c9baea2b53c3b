#pragma once

#include "features/account/domain/account_profile_repository.h"
#include "features/account/domain/session_manager.h"

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

// The profile and e-mail changes of the signed-in account. Every profile reply also patches its
// e-mail and display name onto the stored session (tokens untouched), and only onto the session
// of the account that asked: a reply arriving after sign-out or another sign-in writes nothing.
class AccountProfileService {
public:
    AccountProfileService(std::shared_ptr<AccountProfileRepository> repository, std::shared_ptr<SessionManager> sessions);

    // Nothing, and no call, while signed out.
    QCoro::Task<std::optional<AccountProfile>> refresh();
    QCoro::Task<AccountProfile> updateDisplayName(QString name);
    QCoro::Task<void> requestSecondaryEmail(QString email, QString label);
    QCoro::Task<AccountProfile> confirmSecondaryEmail(QString code, QString email, QString label);
    QCoro::Task<AccountProfile> makePrimaryEmail(QString email);
    QCoro::Task<AccountProfile> updateEmailLabel(QString email, QString label);
    QCoro::Task<AccountProfile> removeSecondaryEmail(QString email);
    QCoro::Task<AccountProfile> setProjectEmail(QString email, QString projectId);

private:
    QCoro::Task<std::optional<QString>> signedInUser();
    QCoro::Task<AccountProfile> kept(std::optional<QString> userId, AccountProfile profile);
    // Runs a call that answers with the profile and patches the reply onto the session of the
    // account that asked.
    using ProfileCall = std::function<QCoro::Task<AccountProfile>(AccountProfileRepository &)>;
    QCoro::Task<AccountProfile> patchedBy(ProfileCall call);

    std::shared_ptr<AccountProfileRepository> m_repository;
    std::shared_ptr<SessionManager> m_sessions;
};

} // namespace tovrin

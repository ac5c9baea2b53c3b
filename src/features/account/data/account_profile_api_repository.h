/*
 * Adapts the raw JSON calls of AuthClient to the AccountProfileRepository interface, so that the
 * domain side handles AccountProfile values and no JSON.
 */
#pragma once

#include "features/account/data/auth_client.h"
#include "features/account/domain/account_profile_repository.h"

#include <memory>

namespace tovrin {

// Forwards each call to AuthClient and reads its profile reply.
class AccountProfileApiRepository : public AccountProfileRepository {
public:
    // The client has to sit on an ApiClient that can supply a token, because the profile calls are
    // sent as authenticated.
    explicit AccountProfileApiRepository(std::shared_ptr<AuthClient> client) : m_client(std::move(client)) {}

    QCoro::Task<AccountProfile> profile() override;
    QCoro::Task<AccountProfile> updateProfile(std::optional<QString> displayName) override;
    // Gives no profile back; the updated one comes from confirmSecondaryEmail, once the code is
    // known.
    QCoro::Task<void> requestSecondaryEmail(QString email, QString label) override;
    QCoro::Task<AccountProfile> confirmSecondaryEmail(QString code, QString email, QString label) override;
    QCoro::Task<AccountProfile> makePrimaryEmail(QString email) override;
    QCoro::Task<AccountProfile> updateEmailLabel(QString email, QString label) override;
    QCoro::Task<AccountProfile> removeSecondaryEmail(QString email) override;
    QCoro::Task<AccountProfile> setProjectEmail(QString email, QString projectId) override;

private:
    std::shared_ptr<AuthClient> m_client;
};

} // namespace tovrin

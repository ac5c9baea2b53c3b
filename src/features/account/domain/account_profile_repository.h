/*
 * The interface through which AccountProfileService reaches the account's profile and addresses.
 * Apart from the request for a secondary address, the calls resolve to an AccountProfile, from
 * which the service updates the stored session.
 */
#pragma once

#include "features/account/domain/account_profile.h"

#include <QCoro/QCoroTask>

namespace tovrin {

// The profile and e-mail calls, with the bearer token. Each throws ApiFailure or ApiFormatError.
class AccountProfileRepository {
public:
    virtual ~AccountProfileRepository() = default;
    virtual QCoro::Task<AccountProfile> profile() = 0;
    // Arguments are taken by value so that an implementing coroutine owns them across its
    // suspensions.
    virtual QCoro::Task<AccountProfile> updateProfile(std::optional<QString> displayName) = 0;
    virtual QCoro::Task<void> requestSecondaryEmail(QString email, QString label) = 0;
    virtual QCoro::Task<AccountProfile> confirmSecondaryEmail(QString code, QString email, QString label) = 0;
    virtual QCoro::Task<AccountProfile> makePrimaryEmail(QString email) = 0;
    virtual QCoro::Task<AccountProfile> updateEmailLabel(QString email, QString label) = 0;
    virtual QCoro::Task<AccountProfile> removeSecondaryEmail(QString email) = 0;
    virtual QCoro::Task<AccountProfile> setProjectEmail(QString email, QString projectId) = 0;
};

} // namespace tovrin

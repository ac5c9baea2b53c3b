/*
 * Builds the account profile service on an AuthClient of its own over the main client, since the
 * profile calls need the bearer token that the session manager supplies to that client.
 */
#include "features/account/account_profile_providers.h"

#include "features/account/account_providers.h"
#include "features/account/data/account_profile_api_repository.h"

namespace tovrin {

const Provider<AccountProfileService> accountProfileServiceProvider(
    QStringLiteral("accountProfileServiceProvider"), [](ProviderContainer &c) {
        auto client = std::make_shared<AuthClient>(c.get(tovrinApiClientProvider));
        return std::make_shared<AccountProfileService>(std::make_shared<AccountProfileApiRepository>(std::move(client)),
                                                       c.get(sessionManagerProvider));
    });

} // namespace tovrin

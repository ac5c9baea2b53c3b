#pragma once

#include "features/account/data/auth_client.h"
#include "features/account/domain/auth_repository.h"

#include <functional>

namespace tovrin {

class AuthApiRepository : public AuthRepository {
public:
    explicit AuthApiRepository(std::shared_ptr<AuthClient> client, std::function<QDateTime()> now = {});

    QCoro::Task<AuthSession> refresh(QString refreshToken) override;
    QCoro::Task<void> signOut(QString refreshToken) override;

private:
    std::shared_ptr<AuthClient> m_client;
    std::function<QDateTime()> m_now;
};

} // namespace tovrin

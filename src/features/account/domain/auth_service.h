#pragma once

#include "features/account/domain/auth_repository.h"
#include "features/account/domain/session_manager.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

class SyncService;

// A password change answered with another account's session.
class AuthAccountMismatch : public std::runtime_error {
public:
    AuthAccountMismatch() : std::runtime_error("the session belongs to another account") {}
};

// Runs the account calls and adopts the sessions they yield: a new session takes over every
// local record for the next sync. Keeps no state between calls.
class AuthService {
public:
    // Returns once no sync cycle runs and none will start until the status is told the session
    // changed; without it nothing is waited for.
    using SyncStop = std::function<QCoro::Task<>()>;

    AuthService(std::shared_ptr<AuthRepository> repository, std::shared_ptr<SessionManager> sessions,
                std::shared_ptr<SyncService> sync, SyncStop stopSync = {});

    QCoro::Task<std::optional<AuthSession>> currentSession();
    QCoro::Task<void> requestSignUpCode(QString email);
    QCoro::Task<void> checkSignUpCode(QString code, QString email);
    QCoro::Task<AuthSession> completeSignUp(QString code, QString email, QString password);
    QCoro::Task<AuthSession> signIn(QString email, QString password);
    QCoro::Task<void> requestPasswordReset(QString email);
    QCoro::Task<void> checkResetCode(QString code, QString email);
    // With `onlyForUserId`, a session of any other account is not adopted (AuthAccountMismatch).
    QCoro::Task<AuthSession> resetPassword(QString code, QString email, QString newPassword,
                                           std::optional<QString> onlyForUserId = std::nullopt);
    // Revokes the session on the server (failures ignored), deletes it and empties the sync
    // state; local records stay.
    QCoro::Task<void> signOut();
    // At start-up: a stored session over local data that account does not own (none owns it,
    // or another one does: the data folder was lost or replaced) takes that data, as a sign-in
    // would, so its new work is pushed and the account's data pulled. True when it claimed.
    QCoro::Task<bool> claimForStoredSession();
    // False when the adopted session is kept in memory only (no keyring, or one that refused it).
    bool sessionRemembered() const;

private:
    QCoro::Task<AuthSession> adopt(AuthSession session);
    QCoro::Task<> stopSync();

    std::shared_ptr<AuthRepository> m_repository;
    std::shared_ptr<SessionManager> m_sessions;
    std::shared_ptr<SyncService> m_sync;
    SyncStop m_stopSync;
};

} // namespace tovrin

#pragma once

#include "features/account/domain/auth_repository.h"
#include "features/account/domain/pending_sign_out.h"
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

// A sign-in refused because the last person to sign out here asked for this device's data to be
// cleared, and the clear has not finished: their data is never handed to another account.
class AuthClearPending : public std::runtime_error {
public:
    AuthClearPending() : std::runtime_error("a confirmed clear of the local data has not finished") {}
};

// A sign-in over data whose clear was set aside, before the person signing in agreed that it
// goes to their account.
class AuthDataConsentNeeded : public std::runtime_error {
public:
    AuthDataConsentNeeded() : std::runtime_error("the data set aside needs the consent of the person signing in") {}
};

// Runs the account calls and adopts the sessions they yield: a new session takes over every
// local record for the next sync. Keeps no state between calls.
class AuthService {
public:
    // Returns once no sync cycle runs and none will start until the status is told the session
    // changed; without it nothing is waited for.
    using SyncStop = std::function<QCoro::Task<>()>;

    // Changes with every change of the work on this device that the sync does not see (attached
    // files); without it only the synced records count.
    using UnsyncedWorkMark = std::function<QCoro::Task<QString>()>;

    // `pendingSignOut` keeps a confirmed sign-out until it has finished; without it a sign-out
    // cut off midway is not finished later.
    AuthService(std::shared_ptr<AuthRepository> repository, std::shared_ptr<SessionManager> sessions,
                std::shared_ptr<SyncService> sync, SyncStop stopSync = {}, std::shared_ptr<PendingSignOut> pendingSignOut = {},
                UnsyncedWorkMark unsyncedWorkMark = {});

    QCoro::Task<std::optional<AuthSession>> currentSession();
    QCoro::Task<void> requestSignUpCode(QString email);
    QCoro::Task<void> checkSignUpCode(QString code, QString email);
    // `takeSetAsideData`: the person signing in agreed that data whose clear was set aside goes to
    // their account; without it the sign-in is refused (AuthDataConsentNeeded) before any account
    // call, whoever signs in. While a clear is pending only the data's owner signs in, and takes
    // the data back (the clear is called off); anyone else is refused (AuthClearPending).
    QCoro::Task<AuthSession> completeSignUp(QString code, QString email, QString password, bool takeSetAsideData = false);
    QCoro::Task<AuthSession> signIn(QString email, QString password, bool takeSetAsideData = false);
    QCoro::Task<void> requestPasswordReset(QString email);
    QCoro::Task<void> checkResetCode(QString code, QString email);
    // With `onlyForUserId` (a password change while signed in), a session of any other account is
    // not adopted (AuthAccountMismatch), and the new session of the same account takes no data:
    // whose data this is stays as it was.
    QCoro::Task<AuthSession> resetPassword(QString code, QString email, QString newPassword,
                                           std::optional<QString> onlyForUserId = std::nullopt,
                                           bool takeSetAsideData = false);
    // Ends the session (noted signed out here by beginSignOut): revoked at the account (owed when
    // it cannot be reached), then deleted from the store; local records stay. While a clear is pending or set
    // aside the data keeps its owner and the pending sign-out stays; otherwise the sync state is
    // emptied and the pending sign-out, if any, is done. Throws CredentialStoreError when the
    // keyring kept the session (no start uses it again).
    QCoro::Task<void> signOut();
    // At start-up: a stored session over local data no account owns (the data folder was lost,
    // or replaced by a copy from before any sign-in) takes that data, as a sign-in would, so its
    // new work is pushed and the account's data pulled. Data another account owns stays its own
    // until the user signs out or signs in. True when it claimed.
    QCoro::Task<bool> claimForStoredSession();
    // The user confirmed a sign-out: kept before its first step, so that it is finished even
    // when the program ends meanwhile, and its session noted signed out here, so that no start
    // uses it again whatever becomes of the data folder. From here on the stored session is no
    // one's to use. Throws, with nothing kept, when either cannot be written.
    QCoro::Task<> beginSignOut(bool clearLocalData);
    // The local data is cleared, and with it whose it was: only the session may be left to end
    // (a pending sign-out then stays at that stage).
    QCoro::Task<> localDataCleared();
    // The pending clear is set aside (work was made after its failure was told): the data stays
    // its owner's, and only the session is left to end.
    QCoro::Task<> setClearAside();
    // Whether the data here is kept from a clear that was set aside: a sign-in takes it only with
    // its person's consent.
    bool clearSetAside() const;
    // Told while a new session waits for the keyring to keep it (true) and once it is kept.
    void onKeepingSession(std::function<void(bool keeping)> observer) { m_keeping = std::move(observer); }
    // The user was told that the pending clear failed: noted with where the local data stands.
    QCoro::Task<> clearFailureTold();
    // Whether the pending clear may run: true unless the user was told it failed and the local
    // data changed since (work made after that must not go without a word).
    QCoro::Task<bool> clearStillAsked();
    // Nobody is signed in here, yet the local data belongs to an account: a sign-in would hand it
    // to the account signed in to. False when that cannot be read.
    QCoro::Task<bool> othersDataSignedOut();
    // The address of the account the local data belongs to, when known.
    std::optional<QString> dataOwnerEmail() const;
    static QString normalisedEmail(const QString &typed);
    // What a confirmed sign-out still has to do; nothing when none is pending.
    std::optional<PendingSignOut::Stage> pendingSignOut() const;
    // False when the adopted session is kept in memory only (no keyring, or one that refused it).
    bool sessionRemembered() const;
    // The program closes: a session kept in memory only is ended at the account (or owed).
    QCoro::Task<> endUnkeptSession();

private:
    // Refuses, before any account call, a sign-in that adopt() would refuse: over a pending clear
    // one by anyone but the person who asked for it (`email` empty: a new account, or an address
    // that cannot be told apart), over data set aside one without consent.
    void checkBeforeSignIn(const std::optional<QString> &email, bool takeSetAsideData) const;
    // Stores a new session; with `claim`, every local record goes to its account. Refused, the
    // session ended at the account, while a confirmed clear is pending and the session is not
    // the data owner's (AuthClearPending), or when it claims data set aside without
    // `takeSetAsideData` (AuthDataConsentNeeded).
    QCoro::Task<AuthSession> adopt(AuthSession session, bool claim = true, bool takeSetAsideData = false);
    QCoro::Task<> stopSync();
    // Sessions this device let go of while the account could not be reached are ended there
    // before any other call.
    QCoro::Task<> settle();
    // Where all the work on this device stands, synced records and attachments alike: any work
    // made after a failed clear was told holds the clear back.
    QCoro::Task<QString> workMark();

    std::shared_ptr<AuthRepository> m_repository;
    std::shared_ptr<SessionManager> m_sessions;
    std::shared_ptr<SyncService> m_sync;
    SyncStop m_stopSync;
    std::shared_ptr<PendingSignOut> m_pendingSignOut;
    UnsyncedWorkMark m_unsyncedWorkMark;
    std::function<void(bool)> m_keeping;
};

} // namespace tovrin

#pragma once

#include "features/account/domain/auth_repository.h"
#include "features/account/domain/session_record.h"
#include "features/account/domain/session_store.h"
#include "features/account/domain/signed_out_here.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

// The one owner of the stored session: hands out access tokens, refreshes the session shortly
// before it expires or after the server refused a token, and revokes it at sign-out.
//
// Every write of the session takes its turn, one after another. A refresh writes only when no
// sign-in or sign-out happened since it read the session, so a refresh that finishes late never
// brings back a signed-out session or overwrites another account's. All managers on the same
// store share one refresh at a time and one queue of writes.
//
// Who is signed in is this device's own record (SessionRecord), written before and after every
// keyring step; the keyring only keeps the named account's session. A session in the keyring
// that the record does not name is stale: never used, and removed when the keyring lets it. A
// record of a session kept in memory only reads as signed out once that memory is gone. A record
// naming an account whose keyring cannot be asked (none running, or locked) is an error, never
// a sign-out. While a confirmed sign-out is pending, the stored session is nobody's.
//
// Without a record (a data folder from before it, or one deleted since), the keyring answers
// alone, and its session is first confirmed with the account (a refresh): one this device signed
// out of, and ended at the account, but could not remove from the keyring is refused there and
// the device starts signed out. When the keyring cannot be asked, that is an error where this
// device's data names an account, and no session where nobody was signed in here, so a device
// without a keyring can still sign in.
//
// A session this device lets go of (signed out, replaced, or stale in the keyring) is ended at
// the account first, with the token the program holds; one the account could not be told about
// is owed and told at the first chance.
//
// A sign-out is noted in SignedOutHere (the user's configuration folder, beyond the data
// folder's reach) the moment it is confirmed, before it waits for anything: a keyring session it names is never used by any start,
// with or without a record, and is ended at the account and then removed. A revocation owed at a
// sign-out is kept in the keyring under a key of its own (SessionStore::writeOwedRevocations)
// until the account has ended it, and told at the first start that reaches the account; where the
// keyring cannot keep it there, the session stays in the keyring under its own key, named
// signed out, and is ended from there.
class SessionManager {
public:
    using Clock = std::function<QDateTime()>;
    // Whether a confirmed sign-out has not finished.
    using SignOutPending = std::function<bool()>;
    // Whether this device's data belongs to an account.
    using DataOwned = std::function<QCoro::Task<bool>()>;

    SessionManager(std::shared_ptr<AuthRepository> repository, std::shared_ptr<SessionStore> store, Clock now = {},
                   SignOutPending signOutPending = {}, DataOwned dataOwned = {},
                   std::shared_ptr<SessionRecord> record = {}, std::shared_ptr<SignedOutHere> signedOutHere = {});
    ~SessionManager();

    // Throws when the stored session cannot be read and someone was signed in here.
    QCoro::Task<std::optional<AuthSession>> currentSession();
    // The stored access token, refreshed first when less than two minutes are left.
    QCoro::Task<std::optional<QString>> accessToken();
    // One refresh for all callers at a time: each gets the same session, none or error. A
    // refused refresh token (401) deletes the session and gives none; any other failure reaches
    // every caller and keeps the session.
    QCoro::Task<std::optional<AuthSession>> refresh();
    // Adopts a new session (sign-in, sign-up, password reset).
    QCoro::Task<void> store(AuthSession session);
    QCoro::Task<void> clear();
    bool remembered() const { return m_store->remembered(); }
    // A sign-out was confirmed: notes the session this program holds (the one it last read or
    // wrote), or else the stored one, signed out here (SignedOutHere) before anything waits, and
    // keeps a refresh under way from writing a session the note does not name. Throws
    // SignedOutHereError when the note cannot be written.
    QCoro::Task<void> noteSignOut();
    // The sign-out just noted could not be kept, so it does not start: its note goes again.
    // Never throws.
    void withdrawSignOutNote();
    // Ends at the account the session this program holds, or else the stored one, whatever the
    // keyring does now, also while its sign-out is pending. When the account cannot be reached
    // the token is owed: kept in the keyring under its own key, and told by settleRevocations()
    // at the first chance. Never throws; keeps the store.
    QCoro::Task<void> revoke();
    // Tells the account about every session this device ended while it could not be reached,
    // this run or an earlier one (read once from the keyring). One run at a time; called at the
    // start and before anything else uses the network; never throws. An owed token is tried once
    // a start and then only when its wait (owedRetryWait) is over; until then this returns at once.
    QCoro::Task<void> settleRevocations();
    // The program closes: a session kept in memory only goes with it, so it is ended at the
    // account now (or owed, where the keyring can keep that). Never throws.
    QCoro::Task<void> endUnkeptSession();
    // Patches e-mail and display name onto the session stored now; tokens stay as they are.
    // Nothing when signed out, or when `onlyForUserId` is given and another account is stored
    // (a reply that arrives after the account changed).
    QCoro::Task<std::optional<AuthSession>> updateProfile(QString email, std::optional<QString> displayName,
                                                          std::optional<QString> onlyForUserId = std::nullopt);

    // The wait before an owed revocation is tried again, after `failedTries` tries the account
    // did not answer: doubling from the first, up to the longest.
    static constexpr std::chrono::seconds kFirstOwedRetryWait{30};
    static constexpr std::chrono::seconds kLongestOwedRetryWait{3600};
    static std::chrono::seconds owedRetryWait(int failedTries);

    struct Shared;

private:
    bool owedTryDue() const;
    QCoro::Task<std::optional<AuthSession>> runRefresh();
    // Also from noteSignOut() on, before the pending sign-out is on disk.
    bool signOutPending() const;
    // The session as the rest of the program may use it (see the class comment). `stale` is set
    // when the keyring holds a session the record does not name.
    QCoro::Task<std::optional<AuthSession>> usableSession(bool *stale = nullptr,
                                                          std::optional<AuthSession> *staleSession = nullptr,
                                                          bool *unrecorded = nullptr);
    QCoro::Task<std::optional<AuthSession>> sessionWithoutRecord();
    // Removes a stale session from the keyring once the account has ended it; failures wait for
    // the next try.
    QCoro::Task<> dropStale();
    // Every session this device lets go of goes through here before it is removed or replaced:
    // true once the account no longer takes it; false (and owed) when the account cannot be
    // reached.
    QCoro::Task<bool> endAtAccount(QString refreshToken);
    // Writes the session where the store can keep it, and the record of where that was;
    // `adopting` for a new sign-in, false for a refresh or profile change of the same one.
    QCoro::Task<> writeRecorded(const AuthSession &session, bool adopting);
    QCoro::Task<> noteSignedOut();
    // The session the program holds, else the one the keyring gives; none where it cannot say.
    QCoro::Task<std::optional<AuthSession>> heldOrStoredSession();
    // Whether a sign-out here named this session (see the class comment).
    bool signedOutHere(const std::optional<AuthSession> &session) const;
    // Keeps the owed tokens in the keyring; false when it cannot.
    QCoro::Task<bool> keepOwed();
    // Takes in what an earlier run left owed in the keyring; throws where the keyring cannot say.
    QCoro::Task<void> takeInOwed();
    QCoro::Task<void> runSettle();

    std::shared_ptr<AuthRepository> m_repository;
    std::shared_ptr<SessionStore> m_store;
    Clock m_now;
    SignOutPending m_signOutPending;
    DataOwned m_dataOwned;
    std::shared_ptr<SessionRecord> m_record;
    std::shared_ptr<SignedOutHere> m_signedOutHere;
    std::shared_ptr<Shared> m_shared;
};

} // namespace tovrin

#include "features/account/domain/auth_service.h"

#include "core/sync/sync_service.h"

#include <QScopeGuard>

namespace tovrin {

AuthService::AuthService(std::shared_ptr<AuthRepository> repository, std::shared_ptr<SessionManager> sessions,
                         std::shared_ptr<SyncService> sync, SyncStop stopSync, std::shared_ptr<PendingSignOut> pendingSignOut,
                         UnsyncedWorkMark unsyncedWorkMark)
    : m_repository(std::move(repository)), m_sessions(std::move(sessions)), m_sync(std::move(sync)),
      m_stopSync(std::move(stopSync)), m_pendingSignOut(std::move(pendingSignOut)),
      m_unsyncedWorkMark(std::move(unsyncedWorkMark)) {}

QCoro::Task<QString> AuthService::workMark() {
    auto marking = m_sync->changeMark();
    QString mark = co_await marking;
    if (m_unsyncedWorkMark) {
        auto unsynced = m_unsyncedWorkMark();
        mark += u'|' + co_await unsynced;
    }
    co_return mark;
}

QCoro::Task<> AuthService::stopSync() {
    if (!m_stopSync)
        co_return;
    auto stopping = m_stopSync();
    co_await stopping;
}

QCoro::Task<> AuthService::settle() {
    auto settling = m_sessions->settleRevocations();
    co_await settling;
}

QCoro::Task<std::optional<AuthSession>> AuthService::currentSession() {
    auto reading = m_sessions->currentSession();
    co_return co_await reading;
}

QCoro::Task<void> AuthService::requestSignUpCode(QString email) {
    auto settling = settle();
    co_await settling;
    auto calling = m_repository->requestSignUpCode(std::move(email));
    co_await calling;
}

QCoro::Task<void> AuthService::checkSignUpCode(QString code, QString email) {
    auto settling = settle();
    co_await settling;
    auto calling = m_repository->checkSignUpCode(std::move(code), std::move(email));
    co_await calling;
}

void AuthService::checkBeforeSignIn(const std::optional<QString> &email, bool takeSetAsideData) const {
    if (pendingSignOut() == PendingSignOut::Stage::ClearLocalData) {
        // Only the person who asked for the clear may sign in over the data; a new account, an
        // address that is not theirs, or one that cannot be told apart is refused before the
        // account creates, changes or hands out anything.
        const std::optional<QString> owner = dataOwnerEmail();
        if (!email || (owner && normalisedEmail(*email) != *owner))
            throw AuthClearPending();
        return;
    }
    if (clearSetAside() && !takeSetAsideData)
        throw AuthDataConsentNeeded();
}

QString AuthService::normalisedEmail(const QString &typed) { return typed.trimmed().toLower(); }

std::optional<QString> AuthService::dataOwnerEmail() const {
    return m_pendingSignOut ? m_pendingSignOut->ownerEmail() : std::nullopt;
}

QCoro::Task<AuthSession> AuthService::completeSignUp(QString code, QString email, QString password, bool takeSetAsideData) {
    checkBeforeSignIn(std::nullopt, takeSetAsideData);
    auto settling = settle();
    co_await settling;
    auto calling = m_repository->completeSignUp(std::move(code), std::move(email), std::move(password));
    AuthSession session = co_await calling;
    auto adopting = adopt(std::move(session), true, takeSetAsideData);
    co_return co_await adopting;
}

QCoro::Task<AuthSession> AuthService::signIn(QString email, QString password, bool takeSetAsideData) {
    checkBeforeSignIn(email, takeSetAsideData);
    auto settling = settle();
    co_await settling;
    auto calling = m_repository->signIn(std::move(email), std::move(password));
    AuthSession session = co_await calling;
    auto adopting = adopt(std::move(session), true, takeSetAsideData);
    co_return co_await adopting;
}

QCoro::Task<void> AuthService::requestPasswordReset(QString email) {
    auto settling = settle();
    co_await settling;
    auto calling = m_repository->requestPasswordReset(std::move(email));
    co_await calling;
}

QCoro::Task<void> AuthService::checkResetCode(QString code, QString email) {
    auto settling = settle();
    co_await settling;
    auto calling = m_repository->checkResetCode(std::move(code), std::move(email));
    co_await calling;
}

QCoro::Task<AuthSession> AuthService::resetPassword(QString code, QString email, QString newPassword,
                                                   std::optional<QString> onlyForUserId, bool takeSetAsideData) {
    // Not a password change while signed in: it signs in, and is decided before the password changes.
    if (!onlyForUserId) {
        const bool ownerKnown = dataOwnerEmail().has_value();
        checkBeforeSignIn(ownerKnown ? std::optional<QString>(email) : std::nullopt, takeSetAsideData);
    }
    auto settling = settle();
    co_await settling;
    auto calling = m_repository->resetPassword(std::move(code), std::move(email), std::move(newPassword));
    AuthSession session = co_await calling;
    // Adopting it would push every local record into that account.
    if (onlyForUserId && session.userId != *onlyForUserId) {
        try {
            auto revoking = m_repository->signOut(session.refreshToken);
            co_await revoking;
        } catch (...) {
            // Not adopted either way; the server lets an unused session lapse.
        }
        throw AuthAccountMismatch();
    }
    // A password change changes the password, not whose data this is.
    auto adopting = adopt(std::move(session), !onlyForUserId.has_value(), takeSetAsideData);
    co_return co_await adopting;
}

QCoro::Task<AuthSession> AuthService::adopt(AuthSession session, bool claim, bool takeSetAsideData) {
    // The last owner confirmed a clear of this device's data: until it is finished only they
    // sign in again, and take it back. Data whose clear was set aside goes to the account signed
    // in to, its owner's included, only when the person signing in agreed to that. Both were
    // decided before the account call; asked again here as the data may have changed meanwhile.
    const bool clearPending = m_pendingSignOut && m_pendingSignOut->stage() == PendingSignOut::Stage::ClearLocalData;
    bool refused = claim && !takeSetAsideData && clearSetAside();
    if (clearPending) {
        try {
            auto reading = m_sync->state();
            const SyncSessionState state = co_await reading;
            refused = !claim || state.userId.value_or(QString()) != session.userId;
        } catch (...) {
            refused = true;
        }
    }
    if (refused) {
        try {
            auto ending = m_repository->signOut(session.refreshToken);
            co_await ending;
        } catch (...) {
            // Never stored: nobody holds it, and it lapses at the account.
        }
        if (clearPending)
            throw AuthClearPending();
        throw AuthDataConsentNeeded();
    }
    // A cycle still running for the previous owner would write its cursor into the claimed state.
    auto stopping = stopSync();
    co_await stopping;
    {
        // The keyring may ask for its password first: the screen says what the sign-in waits for.
        const std::function<void(bool)> keeping = m_keeping;
        if (keeping)
            keeping(true);
        const auto told = qScopeGuard([keeping] {
            if (keeping)
                keeping(false);
        });
        auto storing = m_sessions->store(session);
        co_await storing;
    }
    // A sign-out still pending (its keyring did not answer) ended with this session replacing it.
    if (m_pendingSignOut) {
        auto forgetting = m_pendingSignOut->forget();
        co_await forgetting;
    }
    if (claim) {
        auto claiming = m_sync->prepareClaim(session.userId);
        co_await claiming;
        if (clearSetAside()) {
            auto forgetting = m_pendingSignOut->forgetClearSetAside();
            co_await forgetting;
        }
        if (m_pendingSignOut) {
            auto noting = m_pendingSignOut->noteOwnerEmail(normalisedEmail(session.email));
            co_await noting;
        }
    }
    co_return session;
}

bool AuthService::sessionRemembered() const { return m_sessions->remembered(); }

QCoro::Task<> AuthService::endUnkeptSession() {
    auto ending = m_sessions->endUnkeptSession();
    co_await ending;
}

bool AuthService::clearSetAside() const { return m_pendingSignOut && m_pendingSignOut->clearSetAside(); }

QCoro::Task<void> AuthService::signOut() {
    auto stopping = stopSync();
    co_await stopping;
    // The session ends before anything is cleared: a clear that cannot finish keeps no session.
    auto revoking = m_sessions->revoke();
    co_await revoking;
    auto clearing = m_sessions->clear();
    co_await clearing;
    // Data still to be cleared, or whose clear was set aside, stays its owner's; a clear still to
    // run keeps the sign-out pending.
    const bool clearPending = pendingSignOut() == PendingSignOut::Stage::ClearLocalData;
    if (!clearPending && !clearSetAside()) {
        auto resetting = m_sync->signOut();
        co_await resetting;
        if (m_pendingSignOut) {
            auto forgetting = m_pendingSignOut->noteOwnerEmail({});
            co_await forgetting;
        }
    }
    if (m_pendingSignOut && !clearPending) {
        auto forgetting = m_pendingSignOut->forget();
        co_await forgetting;
    }
}

QCoro::Task<> AuthService::beginSignOut(bool clearLocalData) {
    // First, before the sign-out waits for anything (a sync cycle, the keyring, the account): the
    // pending record below goes with the data folder, the note does not.
    auto noting = m_sessions->noteSignOut();
    co_await noting;
    if (!m_pendingSignOut)
        co_return;
    std::exception_ptr unkept;
    try {
        auto recording = m_pendingSignOut->record(clearLocalData ? PendingSignOut::Stage::ClearLocalData
                                                                 : PendingSignOut::Stage::EndSession);
        co_await recording;
    } catch (...) {
        unkept = std::current_exception();
    }
    if (!unkept)
        co_return;
    // Not started: the person is told they are still signed in.
    m_sessions->withdrawSignOutNote();
    std::rethrow_exception(unkept);
}

QCoro::Task<> AuthService::localDataCleared() {
    auto resetting = m_sync->signOut();
    co_await resetting;
    if (!m_pendingSignOut)
        co_return;
    auto forgetting = m_pendingSignOut->noteOwnerEmail({});
    co_await forgetting;
    if (m_pendingSignOut->stage() == PendingSignOut::Stage::ClearLocalData) {
        auto recording = m_pendingSignOut->record(PendingSignOut::Stage::EndSession);
        co_await recording;
    }
    if (m_pendingSignOut->clearSetAside()) {
        auto forgetting = m_pendingSignOut->forgetClearSetAside();
        co_await forgetting;
    }
}

QCoro::Task<> AuthService::setClearAside() {
    if (!m_pendingSignOut)
        co_return;
    auto noting = m_pendingSignOut->noteClearSetAside();
    co_await noting;
    auto recording = m_pendingSignOut->record(PendingSignOut::Stage::EndSession);
    co_await recording;
}

QCoro::Task<> AuthService::clearFailureTold() {
    if (!m_pendingSignOut)
        co_return;
    auto marking = workMark();
    const QString mark = co_await marking;
    auto noting = m_pendingSignOut->noteClearFailureTold(mark);
    co_await noting;
}

QCoro::Task<bool> AuthService::clearStillAsked() {
    const std::optional<QString> told = m_pendingSignOut ? m_pendingSignOut->clearFailureToldAt() : std::nullopt;
    if (!told)
        co_return true;
    auto marking = workMark();
    const QString mark = co_await marking;
    co_return mark == *told;
}

QCoro::Task<bool> AuthService::othersDataSignedOut() {
    // While its clear is pending no sign-in takes the data, so there is nothing to warn of.
    if (pendingSignOut() == PendingSignOut::Stage::ClearLocalData)
        co_return false;
    try {
        auto reading = m_sessions->currentSession();
        if (co_await reading)
            co_return false;
        auto readingState = m_sync->state();
        const SyncSessionState state = co_await readingState;
        co_return state.userId && !state.userId->isEmpty();
    } catch (...) {
        co_return false;
    }
}

std::optional<PendingSignOut::Stage> AuthService::pendingSignOut() const {
    return m_pendingSignOut ? m_pendingSignOut->stage() : std::nullopt;
}

QCoro::Task<bool> AuthService::claimForStoredSession() {
    auto reading = m_sessions->currentSession();
    const std::optional<AuthSession> session = co_await reading;
    if (!session)
        co_return false;
    auto readingState = m_sync->state();
    const SyncSessionState state = co_await readingState;
    // Data another account owns is handed over only by a sign-in the user chose.
    if (state.userId && !state.userId->isEmpty())
        co_return false;
    // A cycle must not write the old owner's position into the claimed state.
    auto stopping = stopSync();
    co_await stopping;
    auto claiming = m_sync->claimUnlessOwner(session->userId);
    const bool claimed = co_await claiming;
    if (claimed && m_pendingSignOut) {
        auto noting = m_pendingSignOut->noteOwnerEmail(normalisedEmail(session->email));
        co_await noting;
    }
    co_return claimed;
}

} // namespace tovrin

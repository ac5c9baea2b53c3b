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

QCoro::Task<AuthSession> AuthService::completeSignUp(QString code, QString email, QString password, bool takeSetAsideData) {
    auto settling = settle();
    co_await settling;
    auto calling = m_repository->completeSignUp(std::move(code), std::move(email), std::move(password));
    AuthSession session = co_await calling;
    auto adopting = adopt(std::move(session), true, takeSetAsideData);
    co_return co_await adopting;
}

QCoro::Task<AuthSession> AuthService::signIn(QString email, QString password, bool takeSetAsideData) {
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
    // The last owner confirmed a clear of this device's data: it is finished before anyone else's
    // sign-in takes the data, and until then no sign-in is kept. Data whose clear was set aside
    // goes to the account signed in to only when the person signing in agreed to that.
    const bool clearPending = m_pendingSignOut && m_pendingSignOut->stage() == PendingSignOut::Stage::ClearLocalData;
    bool consentMissing = false;
    if (claim && !takeSetAsideData && clearSetAside()) {
        // Its owner signing in again takes back their own data.
        try {
            auto reading = m_sync->state();
            const SyncSessionState state = co_await reading;
            consentMissing = state.userId.value_or(QString()) != session.userId;
        } catch (...) {
            consentMissing = true;
        }
    }
    if (clearPending || consentMissing) {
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
    co_return co_await claiming;
}

} // namespace tovrin

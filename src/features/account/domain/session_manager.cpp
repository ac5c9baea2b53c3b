#include "features/account/domain/session_manager.h"

#include "core/network/api_failure.h"
#include "core/platform/credential_store.h"
#include "core/utils/app_logger.h"

#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <map>

namespace tovrin {
namespace {

using Waiters = std::deque<std::coroutine_handle<>>;

// Resumed from the event loop, not from inside the code that finished.
void resumeLater(std::coroutine_handle<> waiter) {
    QTimer::singleShot(0, [waiter] { waiter.resume(); });
}

struct RefreshRun {
    bool done = false;
    std::optional<AuthSession> result;
    std::exception_ptr error;
    Waiters waiters;
};

struct UntilDone {
    std::shared_ptr<RefreshRun> run;
    bool await_ready() const noexcept { return run->done; }
    void await_suspend(std::coroutine_handle<> waiter) { run->waiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

} // namespace

struct SessionManager::Shared {
    bool writing = false;
    Waiters writers;
    // Bumped by every sign-in and sign-out.
    quint64 generation = 0;
    std::shared_ptr<RefreshRun> running;
    // The session the program last read or wrote: what a sign-out ends at the account when the
    // keyring cannot be read.
    std::optional<AuthSession> held;
    // Refresh tokens this device ended while the account could not be reached.
    QStringList owed;
    // Those an earlier run kept in the keyring were asked for (once a run: a locked keyring must
    // not slow every call), and were read.
    bool owedAsked = false;
    bool owedRead = false;
    // An owed token the keyring could not keep under its own key: its session stays in the
    // keyring, named signed out, as the only copy to end it with.
    std::optional<QString> owedUnkept;
    std::shared_ptr<RefreshRun> settling;
    // An owed token is tried once a start, then again only after a wait that doubles with every
    // try the account did not answer: an account that answers 503 for hours must not have every
    // later call wait for it.
    int failedTries = 0;
    std::optional<QDateTime> lastTry;
    // A session without a record could not be checked with the account this run: not asked again.
    bool unrecordedChecked = false;
    // A sign-out noted this run that has not ended the session yet: the session is nobody's.
    bool signingOut = false;
    // What the last noteSignOut() added to the sign-outs noted here, while it may be withdrawn.
    std::optional<std::pair<QString, std::optional<QString>>> lastNoted;

    void endTurn() {
        if (writers.empty()) {
            writing = false;
            return;
        }
        // The turn passes straight on, so nobody can slip in between.
        const auto next = writers.front();
        writers.pop_front();
        resumeLater(next);
    }
};

namespace {

class TurnGuard {
public:
    explicit TurnGuard(std::shared_ptr<SessionManager::Shared> shared) : m_shared(std::move(shared)) {}
    TurnGuard(TurnGuard &&other) noexcept : m_shared(std::move(other.m_shared)) {}
    TurnGuard(const TurnGuard &) = delete;
    TurnGuard &operator=(const TurnGuard &) = delete;
    TurnGuard &operator=(TurnGuard &&) = delete;
    ~TurnGuard() {
        if (m_shared)
            m_shared->endTurn();
    }

private:
    std::shared_ptr<SessionManager::Shared> m_shared;
};

struct WriteTurn {
    std::shared_ptr<SessionManager::Shared> shared;
    bool await_ready() const noexcept {
        if (shared->writing)
            return false;
        shared->writing = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> waiter) { shared->writers.push_back(waiter); }
    TurnGuard await_resume() { return TurnGuard(shared); }
};

std::shared_ptr<SessionManager::Shared> sharedFor(const SessionStore *store) {
    static std::map<const SessionStore *, std::weak_ptr<SessionManager::Shared>> registry;
    std::erase_if(registry, [](const auto &entry) { return entry.second.expired(); });
    std::weak_ptr<SessionManager::Shared> &slot = registry[store];
    auto shared = slot.lock();
    if (!shared) {
        shared = std::make_shared<SessionManager::Shared>();
        slot = shared;
    }
    return shared;
}

} // namespace

SessionManager::SessionManager(std::shared_ptr<AuthRepository> repository, std::shared_ptr<SessionStore> store, Clock now,
                               SignOutPending signOutPending, DataOwned dataOwned, std::shared_ptr<SessionRecord> record,
                               std::shared_ptr<SignedOutHere> signedOutHere)
    : m_repository(std::move(repository)), m_store(std::move(store)),
      m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); })),
      m_signOutPending(std::move(signOutPending)), m_dataOwned(std::move(dataOwned)), m_record(std::move(record)),
      m_signedOutHere(std::move(signedOutHere)), m_shared(sharedFor(m_store.get())) {}

bool SessionManager::signedOutHere(const std::optional<AuthSession> &session) const {
    return session && m_signedOutHere && m_signedOutHere->covers(*session);
}

SessionManager::~SessionManager() = default;

bool SessionManager::signOutPending() const {
    return m_shared->signingOut || (m_signOutPending && m_signOutPending());
}

QCoro::Task<std::optional<AuthSession>> SessionManager::usableSession(bool *stale, std::optional<AuthSession> *staleSession,
                                                                      bool *unrecorded) {
    if (signOutPending()) {
        if (staleSession) {
            // Nobody's to use: only a sign-out may still end it.
            try {
                auto reading = m_store->read();
                *staleSession = co_await reading;
            } catch (const CredentialStoreError &) {
            }
        }
        co_return std::nullopt;
    }
    const std::optional<SessionRecord::Entry> noted = m_record ? m_record->read() : std::nullopt;
    std::optional<AuthSession> session;
    if (!noted) {
        auto reading = sessionWithoutRecord();
        session = co_await reading;
        if (!session)
            co_return std::nullopt;
        if (!signedOutHere(session)) {
            m_shared->held = session;
            // Only where a record is kept does its absence say anything.
            if (unrecorded && m_record)
                *unrecorded = true;
            co_return session;
        }
    } else if (noted->kept == SessionRecord::Kept::Keyring) {
        // A keyring that cannot be asked throws: the named account could not be read.
        auto reading = m_store->read();
        session = co_await reading;
        if (!session)
            co_return std::nullopt;
        if (session->userId == noted->userId && !signedOutHere(session)) {
            m_shared->held = session;
            co_return session;
        }
    } else {
        try {
            auto reading = m_store->read();
            session = co_await reading;
        } catch (const CredentialStoreError &) {
            // Nobody is signed in here, whatever the keyring says or fails to say.
            co_return std::nullopt;
        }
        if (!session)
            co_return std::nullopt;
        // Only the session this run keeps in memory; the keyring never held it.
        if (noted->kept == SessionRecord::Kept::Memory && session->userId == noted->userId && !m_store->remembered() &&
            !signedOutHere(session)) {
            m_shared->held = session;
            co_return session;
        }
    }
    if (stale)
        *stale = true;
    if (staleSession)
        *staleSession = session;
    co_return std::nullopt;
}

QCoro::Task<std::optional<AuthSession>> SessionManager::sessionWithoutRecord() {
    std::exception_ptr unknown;
    try {
        auto reading = m_store->read();
        co_return co_await reading;
    } catch (const CredentialStoreError &) {
        unknown = std::current_exception();
    }
    // Nobody can say whether a session is stored. Where no account owns the data, nobody was
    // signed in here: signed out, and a sign-in keeps its session in memory.
    bool owned = true;
    if (m_dataOwned) {
        try {
            auto asking = m_dataOwned();
            owned = co_await asking;
        } catch (...) {
            AppLogger::warn(QStringLiteral("auth: whether this device's data has an account could not be read — ") +
                            AppLogger::describe(std::current_exception()));
        }
    }
    if (owned)
        std::rethrow_exception(unknown);
    co_return std::nullopt;
}

QCoro::Task<> SessionManager::dropStale() {
    std::optional<AuthSession> staleSession;
    try {
        {
            WriteTurn waiting{m_shared};
            TurnGuard turn = co_await waiting;
            bool stale = false;
            auto reading = usableSession(&stale, &staleSession);
            co_await reading;
            if (!stale || !staleSession)
                co_return;
        }
        // Revoked before it is removed: a copy of the keyring (or a data folder deleted later)
        // must not bring back a session the account still takes. Outside the turn, as the
        // account may be slow.
        auto ending = endAtAccount(staleSession->refreshToken);
        if (!co_await ending) {
            AppLogger::info(QStringLiteral("auth: a session no sign-in here names stays in the keyring until the account "
                                           "can be told it ended"));
            co_return;
        }
        WriteTurn waiting{m_shared};
        TurnGuard turn = co_await waiting;
        // Asked again in this turn: a sign-in may have named it since, or replaced it.
        bool stale = false;
        std::optional<AuthSession> again;
        auto reading = usableSession(&stale, &again);
        co_await reading;
        if (!stale || !again || again->refreshToken != staleSession->refreshToken)
            co_return;
        auto clearing = m_store->clear();
        co_await clearing;
        AppLogger::info(QStringLiteral("auth: removed a session from the keyring that no sign-in here names"));
    } catch (...) {
        AppLogger::warn(QStringLiteral("auth: a session no sign-in here names could not be removed yet — ") +
                        AppLogger::describe(std::current_exception()));
    }
}

std::chrono::seconds SessionManager::owedRetryWait(int failedTries) {
    if (failedTries <= 0)
        return std::chrono::seconds(0);
    const std::chrono::seconds wait = kFirstOwedRetryWait * (qint64(1) << std::min(failedTries - 1, 16));
    return std::min(wait, kLongestOwedRetryWait);
}

bool SessionManager::owedTryDue() const {
    if (!m_shared->lastTry)
        return true;
    const QDateTime now = m_now();
    // A clock put back does not hold the next try up.
    if (now < *m_shared->lastTry)
        return true;
    return m_shared->lastTry->secsTo(now) >= owedRetryWait(m_shared->failedTries).count();
}

QCoro::Task<bool> SessionManager::endAtAccount(QString refreshToken) {
    // Owed already and tried not long ago: told at the next try that is due, not now.
    if (m_shared->owed.contains(refreshToken) && !owedTryDue())
        co_return false;
    try {
        auto signingOut = m_repository->signOut(refreshToken);
        co_await signingOut;
    } catch (const ApiFailure &failure) {
        // Not reached, or not now: told again at the next chance. Any other answer means the
        // account does not take the token (any more).
        const ApiFailureKind kind = failure.kind();
        if (kind == ApiFailureKind::network || kind == ApiFailureKind::server || kind == ApiFailureKind::rateLimited) {
            if (!m_shared->owed.contains(refreshToken))
                m_shared->owed.append(refreshToken);
            ++m_shared->failedTries;
            m_shared->lastTry = m_now();
            co_return false;
        }
    } catch (...) {
        // The account answered, in a form nobody reads.
    }
    m_shared->owed.removeAll(refreshToken);
    if (m_shared->owed.isEmpty()) {
        m_shared->failedTries = 0;
        m_shared->lastTry.reset();
    }
    co_return true;
}

QCoro::Task<bool> SessionManager::keepOwed() {
    try {
        // Those an earlier run kept stay with the new ones.
        if (!m_shared->owedRead) {
            auto reading = takeInOwed();
            co_await reading;
        }
        auto writing = m_store->writeOwedRevocations(m_shared->owed);
        co_await writing;
        co_return true;
    } catch (...) {
        AppLogger::warn(QStringLiteral("auth: the keyring could not keep a sign-out the account still has to hear of — ") +
                        AppLogger::describe(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<void> SessionManager::takeInOwed() {
    auto reading = m_store->readOwedRevocations();
    const QStringList kept = co_await reading;
    for (const QString &token : kept) {
        if (!m_shared->owed.contains(token))
            m_shared->owed.append(token);
    }
    m_shared->owedAsked = true;
    m_shared->owedRead = true;
}

QCoro::Task<void> SessionManager::settleRevocations() {
    const std::shared_ptr<Shared> shared = m_shared;
    if (const std::shared_ptr<RefreshRun> run = shared->settling) {
        UntilDone finished{run};
        co_await finished;
        co_return;
    }
    auto run = std::make_shared<RefreshRun>();
    shared->settling = run;
    auto settling = runSettle();
    co_await settling;
    if (shared->settling == run)
        shared->settling.reset();
    run->done = true;
    for (const auto waiter : std::exchange(run->waiters, {}))
        resumeLater(waiter);
}

QCoro::Task<void> SessionManager::runSettle() {
    if (!m_shared->owedAsked) {
        m_shared->owedAsked = true;
        try {
            auto reading = takeInOwed();
            co_await reading;
        } catch (...) {
            // A locked or stopped keyring: they wait for the next start.
            AppLogger::info(QStringLiteral("auth: the sign-outs still owed to the account could not be read from the keyring"));
        }
    }
    const QStringList before = m_shared->owed;
    for (const QString &token : before) {
        auto ending = endAtAccount(token);
        co_await ending;
    }
    if (!m_shared->owedRead || m_shared->owed == before)
        co_return;
    try {
        auto writing = m_store->writeOwedRevocations(m_shared->owed);
        co_await writing;
    } catch (...) {
        // Told again at the next start: the account answers an ended session the same way.
        AppLogger::info(QStringLiteral("auth: the sign-outs the account heard of stay listed in the keyring for now"));
    }
}

QCoro::Task<void> SessionManager::endUnkeptSession() {
    if (m_store->remembered())
        co_return;
    const std::optional<AuthSession> session = m_shared->held;
    if (!session)
        co_return;
    // Only a session this run keeps in memory: one the keyring keeps stays for the next start.
    if (m_record) {
        const std::optional<SessionRecord::Entry> noted = m_record->read();
        if (!noted || noted->kept != SessionRecord::Kept::Memory || noted->userId != session->userId)
            co_return;
    }
    auto ending = endAtAccount(session->refreshToken);
    if (co_await ending)
        co_return;
    auto keeping = keepOwed();
    co_await keeping;
}

QCoro::Task<> SessionManager::writeRecorded(const AuthSession &session, bool adopting) {
    m_shared->held = session;
    if (m_record && adopting) {
        auto noting = m_record->write({SessionRecord::Kept::Keyring, session.userId});
        co_await noting;
    }
    auto writing = m_store->write(session);
    co_await writing;
    if (!m_record)
        co_return;
    // A refresh or profile change the keyring refused leaves the record as it was: the keyring
    // still holds this account's session from before (or none, which reads as signed out).
    const std::optional<SessionRecord::Kept> kept = m_store->remembered() ? std::optional(SessionRecord::Kept::Keyring)
                                                    : adopting             ? std::optional(SessionRecord::Kept::Memory)
                                                                           : std::nullopt;
    if (kept) {
        auto noting = m_record->write({*kept, session.userId});
        co_await noting;
    }
}

QCoro::Task<> SessionManager::noteSignedOut() {
    if (!m_record)
        co_return;
    auto noting = m_record->write({});
    co_await noting;
}

QCoro::Task<std::optional<AuthSession>> SessionManager::currentSession() {
    bool stale = false;
    bool unrecorded = false;
    auto reading = usableSession(&stale, nullptr, &unrecorded);
    std::optional<AuthSession> session = co_await reading;
    if (stale) {
        auto dropping = dropStale();
        co_await dropping;
    }
    if (session && unrecorded && !m_shared->unrecordedChecked) {
        // Nothing here says anyone signed in: the account says whether the session still holds.
        // Every caller meanwhile joins the same refresh, so none uses the session before it is
        // known.
        try {
            auto confirming = refresh();
            std::optional<AuthSession> confirmed = co_await confirming;
            co_return confirmed;
        } catch (...) {
            // Not reached: used as it is; the account refuses it at the next call if it ended.
            m_shared->unrecordedChecked = true;
            AppLogger::info(QStringLiteral("auth: a stored session could not be confirmed with the account yet"));
        }
    }
    co_return session;
}

QCoro::Task<std::optional<QString>> SessionManager::accessToken() {
    auto settling = settleRevocations();
    co_await settling;
    auto reading = currentSession();
    const std::optional<AuthSession> session = co_await reading;
    if (!session)
        co_return std::nullopt;
    if (!session->isExpiring(m_now()))
        co_return session->accessToken;
    auto refreshing = refresh();
    const std::optional<AuthSession> fresh = co_await refreshing;
    if (!fresh)
        co_return std::nullopt;
    co_return fresh->accessToken;
}

QCoro::Task<std::optional<AuthSession>> SessionManager::refresh() {
    const std::shared_ptr<Shared> shared = m_shared;
    if (const std::shared_ptr<RefreshRun> run = shared->running) {
        UntilDone finished{run};
        co_await finished;
        if (run->error)
            std::rethrow_exception(run->error);
        // A copy for each waiter: GCC 12 may move from what co_return names.
        std::optional<AuthSession> outcome = run->result;
        co_return outcome;
    }
    auto run = std::make_shared<RefreshRun>();
    shared->running = run;
    try {
        auto refreshing = runRefresh();
        run->result = co_await refreshing;
    } catch (...) {
        run->error = std::current_exception();
    }
    if (shared->running == run)
        shared->running.reset();
    run->done = true;
    for (const auto waiter : std::exchange(run->waiters, {}))
        resumeLater(waiter);
    if (run->error)
        std::rethrow_exception(run->error);
    std::optional<AuthSession> result = run->result;
    co_return result;
}

QCoro::Task<std::optional<AuthSession>> SessionManager::runRefresh() {
    const std::shared_ptr<Shared> shared = m_shared;
    std::optional<AuthSession> stored;
    quint64 generation = 0;
    {
        // Read in a turn of its own, so the session and its generation belong together.
        WriteTurn waiting{shared};
        TurnGuard turn = co_await waiting;
        generation = shared->generation;
        auto reading = usableSession();
        stored = co_await reading;
    }
    if (!stored)
        co_return std::nullopt;

    std::optional<AuthSession> fresh;
    try {
        auto calling = m_repository->refresh(stored->refreshToken);
        fresh = co_await calling;
    } catch (const ApiFailure &failure) {
        if (failure.kind() != ApiFailureKind::unauthorized)
            throw;
    }

    WriteTurn waitingToWrite{shared};
    TurnGuard turn = co_await waitingToWrite;
    // Signed out, or another session adopted, while the server answered: write nothing.
    if (shared->generation != generation)
        co_return std::nullopt;
    if (!fresh) {
        // The server refused the refresh token: this device is signed out.
        ++shared->generation;
        shared->held.reset();
        auto noting = noteSignedOut();
        co_await noting;
        auto clearing = m_store->clear();
        co_await clearing;
        co_return std::nullopt;
    }
    auto writing = writeRecorded(*fresh, false);
    co_await writing;
    co_return fresh;
}

QCoro::Task<void> SessionManager::store(AuthSession session) {
    // The session it replaces is let go of: ended at the account first.
    std::optional<AuthSession> replaced;
    try {
        auto reading = m_store->read();
        replaced = co_await reading;
    } catch (const CredentialStoreError &) {
    }
    if (!replaced)
        replaced = m_shared->held;
    if (replaced && replaced->refreshToken != session.refreshToken) {
        auto ending = endAtAccount(replaced->refreshToken);
        // Overwritten below: the token is kept where the next start finds it.
        if (!co_await ending) {
            auto keeping = keepOwed();
            co_await keeping;
        }
    }
    if (m_signedOutHere) {
        try {
            m_signedOutHere->signedIn(session.userId);
        } catch (const std::exception &e) {
            AppLogger::warn(QStringLiteral("auth: the sign-outs made here could not be updated — ") + QString::fromUtf8(e.what()));
        }
    }
    WriteTurn waiting{m_shared};
    TurnGuard turn = co_await waiting;
    ++m_shared->generation;
    m_shared->owedUnkept.reset();
    m_shared->signingOut = false;
    m_shared->lastNoted.reset();
    auto writing = writeRecorded(session, true);
    co_await writing;
    if (m_signedOutHere && m_store->remembered()) {
        try {
            m_signedOutHere->keyringReplaced();
        } catch (const std::exception &e) {
            AppLogger::warn(QStringLiteral("auth: the sign-outs made here could not be updated — ") + QString::fromUtf8(e.what()));
        }
    }
}

QCoro::Task<void> SessionManager::clear() {
    WriteTurn waiting{m_shared};
    TurnGuard turn = co_await waiting;
    ++m_shared->generation;
    // Ended at the account by revoke() before this.
    m_shared->held.reset();
    // Noted first: a keyring that cannot remove the session now leaves a stale one, never a
    // sign-in that comes back.
    auto noting = noteSignedOut();
    co_await noting;
    m_shared->signingOut = false;
    m_shared->lastNoted.reset();
    if (const std::optional<QString> unkept = std::exchange(m_shared->owedUnkept, std::nullopt)) {
        std::optional<AuthSession> stored;
        try {
            auto reading = m_store->read();
            stored = co_await reading;
        } catch (const CredentialStoreError &) {
        }
        // The account has not ended it, and the keyring would not keep the token apart: the
        // session stays where it is, named signed out here, until the account has ended it.
        if (stored && stored->refreshToken == *unkept && m_store->remembered()) {
            AppLogger::info(QStringLiteral("auth: the signed-out session stays in the keyring until the account has ended it"));
            co_return;
        }
    }
    auto clearing = m_store->clear();
    co_await clearing;
}

QCoro::Task<void> SessionManager::noteSignOut() {
    if (!m_signedOutHere)
        co_return;
    // A refresh under way writes nothing after this: the session noted here stays the one stored.
    ++m_shared->generation;
    m_shared->signingOut = true;
    auto reading = heldOrStoredSession();
    const std::optional<AuthSession> session = co_await reading;
    // Not readable: the account alone is noted.
    QString userId = session ? session->userId : QString();
    if (userId.isEmpty() && m_record) {
        if (const std::optional<SessionRecord::Entry> noted = m_record->read())
            userId = noted->userId;
    }
    const std::optional<QString> token = session ? std::optional<QString>(session->refreshToken) : std::nullopt;
    m_shared->lastNoted.reset();
    try {
        if (m_signedOutHere->note(userId, token))
            m_shared->lastNoted = std::pair(userId, token);
    } catch (...) {
        m_shared->signingOut = false;
        throw;
    }
}

void SessionManager::withdrawSignOutNote() {
    m_shared->signingOut = false;
    const auto noted = std::exchange(m_shared->lastNoted, std::nullopt);
    if (!noted || !m_signedOutHere)
        return;
    try {
        m_signedOutHere->withdraw(noted->first, noted->second);
    } catch (const std::exception &e) {
        // The session then reads as signed out here: the safe side.
        AppLogger::warn(QStringLiteral("auth: a sign-out that did not start could not be taken back — ") +
                        QString::fromUtf8(e.what()));
    }
}

QCoro::Task<std::optional<AuthSession>> SessionManager::heldOrStoredSession() {
    std::optional<AuthSession> session = m_shared->held;
    if (session)
        co_return session;
    try {
        auto reading = m_store->read();
        session = co_await reading;
    } catch (...) {
    }
    co_return session;
}

QCoro::Task<void> SessionManager::revoke() {
    // The session the program holds first: a locked or stopped keyring cannot keep it alive at
    // the account.
    auto reading = heldOrStoredSession();
    const std::optional<AuthSession> session = co_await reading;
    // Nothing to end with: a session left in the keyring is ended before it is removed.
    if (!session)
        co_return;
    auto ending = endAtAccount(session->refreshToken);
    if (co_await ending)
        co_return;
    auto keeping = keepOwed();
    if (!co_await keeping)
        m_shared->owedUnkept = session->refreshToken;
}

QCoro::Task<std::optional<AuthSession>> SessionManager::updateProfile(QString email, std::optional<QString> displayName,
                                                                      std::optional<QString> onlyForUserId) {
    WriteTurn waiting{m_shared};
    TurnGuard turn = co_await waiting;
    auto reading = usableSession();
    const std::optional<AuthSession> current = co_await reading;
    if (!current || (onlyForUserId && current->userId != *onlyForUserId))
        co_return std::nullopt;
    const AuthSession updated = current->copyWith(email, displayName);
    // Nothing new: the keyring is not asked to write (a locked one would move the session to memory).
    if (updated == *current)
        co_return updated;
    auto writing = writeRecorded(updated, false);
    co_await writing;
    co_return updated;
}

} // namespace tovrin

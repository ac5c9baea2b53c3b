/*
 * Runs the sign-in page's requests and the sign-outs, one at a time, and publishes where they
 * stand as one state value. A caller hands run a coroutine; runRequest awaits it, turns a failure
 * into a sentence and drops the busy flag. Each startAt raises the flow number, so work still
 * under way can tell that the page was opened afresh. A sign-out is recorded before it begins, and
 * a failed clear can be tried again at the next start, before another person's sign-in or from
 * retryClear. Coroutines that touch the notifier after a wait hold a QPointer, as it may be gone
 * by then.
 */
#include "features/account/presentation/auth_notifier.h"

#include "core/database/local_data_clearer.h"
#include "core/network/api_failure.h"
#include "core/platform/credential_store.h"
#include "core/providers/qml_container.h"
#include "core/utils/toast_sink.h"
#include "core/sync/sync_status_notifier.h"
#include "core/utils/app_logger.h"
#include "core/utils/work_in_flight.h"
#include "features/account/account_ui_providers.h"

#include <QPointer>

namespace tovrin {

namespace {

// The form in which the state keeps addresses; the text typed on the page goes to the service as
// it came.
QString normalisedEmail(const QString &typed) { return typed.trimmed().toLower(); }

const QString kCodeOnItsWay = QStringLiteral("A 6-digit code is on its way.");

// A confirmed sign-out that could not be kept, so nothing of it began.
class SignOutNotStarted : public std::runtime_error {
public:
    SignOutNotStarted() : std::runtime_error("the sign-out could not be recorded") {}
};

// The keyring kept the session; the sign-out stays pending.
class SignOutNotFinished : public std::runtime_error {
public:
    SignOutNotFinished() : std::runtime_error("the keyring kept the session") {}
};

// The session ended, but the data its person asked to clear is still here; the clear stays pending.
class SignOutClearNotFinished : public std::runtime_error {
public:
    // `clearError`: the clear's own sentence, which says what is still on this device.
    explicit SignOutClearNotFinished(const QString &clearError)
        : std::runtime_error("the local data could not be cleared after the session ended"), sentence(clearError) {}
    // failureSentence passes this text through clearNotFinishedSentence for the user; the what()
    // text is not shown on the page.
    QString sentence;
};

} // namespace

AuthNotifier::AuthNotifier(Dependencies deps, QObject *parent) : QObject(parent), m_deps(std::move(deps)) {
    m_keyringWait.setSingleShot(true);
    m_keyringWait.setInterval(kKeyringWaitShownAfter);
    // The flag is set only when keeping the session takes longer than the interval, so a keyring
    // that answers quickly never makes the page show a wait.
    connect(&m_keyringWait, &QTimer::timeout, this, [this] {
        AuthFormState next = m_state;
        next.waitingForKeyring = true;
        setState(next);
    });
    if (m_deps.service) {
        // The callback stays with the service, which may outlive this object, so it goes through a
        // QPointer and not a bare this.
        QPointer<AuthNotifier> self(this);
        m_deps.service->onKeepingSession([self](bool keeping) {
            if (self)
                self->keepingSession(keeping);
        });
    }
}

void AuthNotifier::keepingSession(bool keeping) {
    if (keeping) {
        m_keyringWait.start();
        return;
    }
    m_keyringWait.stop();
    // A quick answer ends here: the timer had not fired, the flag was not set and no signal is
    // needed.
    if (!m_state.waitingForKeyring)
        return;
    AuthFormState next = m_state;
    next.waitingForKeyring = false;
    setState(next);
}


AuthNotifier *AuthNotifier::create(QQmlEngine *engine, QJSEngine *) {
    return singletonFromContainer(engine, authFormProvider);
}

// Rethrows the stored exception so that its type picks the sentence; the pointer must not be null.
// An exception of no listed type, or a failure kind the switch does not cover, falls through to
// the general sentence at the end.
QString AuthNotifier::failureSentence(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiFailure &failure) {
        const std::optional<QString> &message = failure.message();
        // The server's message is used unless it is blank: one made of spaces gives the fallback.
        // Network, too large, rate limited and server failures keep their fixed sentences whatever
        // the server wrote.
        const auto serverOr = [&message](const char *fallback) {
            return message && !message->trimmed().isEmpty() ? *message : QString::fromUtf8(fallback);
        };
        switch (failure.kind()) {
        case ApiFailureKind::network:
            return QStringLiteral("No connection. Your work is safe on this device — try again when you are back online.");
        case ApiFailureKind::unauthorized:
            return serverOr("That did not match. Check and try again.");
        case ApiFailureKind::forbidden:
            return serverOr("That account cannot do this.");
        case ApiFailureKind::notFound:
            return serverOr("That account could not be found.");
        case ApiFailureKind::rejected:
            return serverOr("That did not work. Check the details and retry.");
        case ApiFailureKind::tooLarge:
            return QStringLiteral("That request is too large. Try less at once.");
        case ApiFailureKind::rateLimited:
            return QStringLiteral("Too many attempts. Wait a moment.");
        case ApiFailureKind::server:
            return QStringLiteral("The server is not reachable right now.");
        }
    } catch (const AuthAccountMismatch &) {
        return kOtherAccount;
    } catch (const AuthClearPending &) {
        return kClearStillPending;
    } catch (const LocalDataClearError &failure) {
        // The reset's own sentence says what is still on this device.
        return QString::fromStdString(failure.what());
    } catch (const SignOutNotStarted &) {
        return kSignOutNotStarted;
    } catch (const SignOutNotFinished &) {
        return kSignOutNotFinished;
    } catch (const SignOutClearNotFinished &failure) {
        return clearNotFinishedSentence(failure.sentence);
    } catch (const AuthDataConsentNeeded &) {
        return kDataConsentNeeded;
    } catch (...) {
    }
    return QStringLiteral("Something went wrong. Try again.");
}

// Joins the clear's sentence to the sign-out's own. For example, "Could not clear the data on this
// device: a file is in use. Try again to finish." loses its start and its end, and ": a file is in
// use." is left to follow kSignOutClearNotFinished. A sentence with another start is kept whole
// after a colon.
QString AuthNotifier::clearNotFinishedSentence(const QString &clearError) {
    // The clear's sentence names what failed and what is still here; its "Try again" is ours to
    // say differently, as the next start tries by itself.
    static const QString clearFailed = QStringLiteral("Could not clear the data on this device");
    static const QString tryAgain = QStringLiteral(" Try again to finish.");
    QString detail = clearError.trimmed();
    if (detail.startsWith(clearFailed))
        detail = detail.mid(clearFailed.size());
    else if (!detail.isEmpty())
        detail = QStringLiteral(": ") + detail;
    if (detail.endsWith(tryAgain))
        detail.chop(tryAgain.size());
    // An empty detail becomes just the full stop, so the sentence before it still ends and
    // kClearTriedAgain starts a new one.
    if (detail.isEmpty() || !detail.endsWith(u'.'))
        detail += u'.';
    return kSignOutClearNotFinished + detail + u' ' + kClearTriedAgain;
}

// Empty when there is no such data. Without a set-aside clear the text only warns; with one it
// also depends on the consent switch, so it has to be read again after setDataConsent.
QString AuthNotifier::othersDataNotice() const {
    if (!m_state.othersData)
        return {};
    const QString &owner = m_state.dataOwnerEmail;
    if (!m_state.setAsideData)
        return owner.isEmpty() ? kOthersDataHere
                               : QStringLiteral("The data on this device belongs to %1. If you sign in, it goes to the "
                                                "account you sign in to, work not yet synced included.")
                                     .arg(owner);
    const QString whose = owner.isEmpty() ? QStringLiteral("The data on this device belongs to the last account signed in here.")
                                          : QStringLiteral("The data on this device belongs to %1.").arg(owner);
    return whose + QStringLiteral(" It was kept when its clear could not finish, with any work made here since. ") +
           (m_state.dataConsent
                ? QStringLiteral("When you sign in, all of it goes to the account you sign in to, work not yet synced "
                                 "included.")
                : QStringLiteral("To sign in, first turn on the switch below to take all of it into the account you sign "
                                 "in to, or clear it."));
}

QString AuthNotifier::unfinishedClear() const {
    if (!m_state.clearPending)
        return {};
    const QString &owner = m_state.dataOwnerEmail;
    // Empty until clearFailed has been given a failure; otherwise it starts with a space, to
    // follow the sentence before it.
    const QString stops = m_clearFailure.isEmpty() ? QString() : u' ' + m_clearFailure;
    if (owner.isEmpty())
        return QStringLiteral("The last person to sign out here asked for the data on this device to be cleared, and it "
                              "is not cleared yet.") +
               stops +
               QStringLiteral(" Signing in tries the clear again first. Until it works, only that person can sign in, "
                              "and then all of this data goes back to their account, with anything made here since.");
    // The owner is filled into each piece before the pieces are joined, so a percent sign in the
    // failure's text is not taken for a placeholder.
    return QStringLiteral("%1 asked for the data on this device to be cleared when signing out, and it is not cleared "
                          "yet.")
               .arg(owner) +
           stops +
           QStringLiteral(" If %1 signs in again, the clear is called off and all of this data goes back to that "
                          "account, with anything made here since. Anyone else signing in tries the clear again first.")
               .arg(owner);
}

// The sentence is kept outside m_state: startAt does not wipe it, and the signal has to be sent
// from here for unfinishedClear to be read again.
void AuthNotifier::clearFailed(const std::exception_ptr &failure) {
    const QString sentence = failureSentence(failure);
    if (sentence == m_clearFailure)
        return;
    m_clearFailure = sentence;
    emit stateChanged();
}

// An equal state sends no signal, so callers may hand in a copy without first checking that it
// differs.
void AuthNotifier::setState(AuthFormState state) {
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit stateChanged();
}

// Begins a new flow: the address, code, error and consent of the previous opening are dropped. The
// number goes up first, so that reads and requests still waiting find that they are late.
void AuthNotifier::startAt(AuthStep step) {
    ++m_flow;
    AuthFormState fresh;
    fresh.step = step;
    // A request still running belongs to the old flow: this one waits for it to end.
    fresh.busy = m_requestRunning;
    // Set before the session is read, so that requestPasswordReset asks for no code until the
    // account is known.
    fresh.pinning = step == AuthStep::ForgotPassword;
    setState(fresh);
    // Neither this read nor the next is awaited: the page shows at once, and each fills in its
    // part when it ends.
    readDataOwner(m_flow);
    if (step == AuthStep::ForgotPassword)
        pinToSignedInAccount(m_flow);
}

QCoro::Task<> AuthNotifier::readDataOwner(quint64 flow) {
    QPointer<AuthNotifier> self(this);
    auto asking = m_deps.service->othersDataSignedOut();
    const bool othersData = co_await asking;
    if (!self || m_flow != flow)
        co_return;
    // Copied only after the wait: the other read or the user may have changed the state meanwhile,
    // and an older copy would undo that.
    AuthFormState next = m_state;
    next.othersData = othersData;
    // The set-aside clear counts only together with data of another owner, so the page cannot ask
    // for consent where there is nothing to take over.
    next.setAsideData = othersData && m_deps.service->clearSetAside();
    next.clearPending = m_deps.service->pendingSignOut() == PendingSignOut::Stage::ClearLocalData;
    next.dataOwnerEmail = m_deps.service->dataOwnerEmail().value_or(QString());
    setState(next);
}

// Ends in one of three ways: pinned to the signed-in account, open to any address because nobody
// is signed in, or refused because the session could not be read. An answer for an earlier opening
// changes nothing.
QCoro::Task<> AuthNotifier::pinToSignedInAccount(quint64 flow) {
    QPointer<AuthNotifier> self(this);
    std::optional<AuthSession> session;
    bool unreadable = false;
    try {
        auto reading = m_deps.service->currentSession();
        session = co_await reading;
    } catch (...) {
        unreadable = true;
        AppLogger::warn(QStringLiteral("auth: the session could not be read — ") + AppLogger::describe(std::current_exception()));
    }
    if (!self || m_flow != flow)
        co_return;
    AuthFormState next = m_state;
    next.pinning = false;
    if (unreadable) {
        // Whose password would change is unknown: the flow is refused, never left open to any address.
        next.pinRefused = true;
        next.error = kSessionUnreadable;
        setState(next);
        co_return;
    }
    if (!session) {
        setState(next); // signed out: the address is the user's to type
        co_return;
    }
    next.pinnedEmail = normalisedEmail(session->email);
    // resetPassword passes this id on, which ties the reset to the account and not just to its
    // address.
    next.pinnedUserId = session->userId;
    next.email = next.pinnedEmail;
    setState(next);
}

// Only the error and the notice go; the address and the accepted code stay for the next step.
void AuthNotifier::goTo(AuthStep step) {
    AuthFormState next = m_state.cleared();
    next.step = step;
    setState(next);
}

// Starts an action unless one is running; otherwise returns false and does not queue it. With
// changesSession the sync status is told even if the action fails or the page was opened afresh.
// With isSignOut come the signing-out flag, the two outcome signals and the hold on closing the
// window.
bool AuthNotifier::run(Action action, bool changesSession, bool isSignOut) {
    // Both are checked because finish and the code requests drop busy before their request has
    // ended; m_requestRunning stays on until runRequest takes it back.
    if (m_state.busy || m_requestRunning)
        return false;
    AuthFormState next = m_state.cleared();
    next.busy = true;
    setState(next);
    // The coroutine starts running inside the call below, up to its first wait, so the running
    // flag and the flow it belongs to must be in place before it.
    m_requestRunning = true;
    m_requestFlow = m_flow;
    runRequest(std::move(action), changesSession, isSignOut);
    return true;
}

void AuthNotifier::setSigningOut(bool running) {
    if (m_signingOut == running)
        return;
    m_signingOut = running;
    emit signingOutChanged();
}

// Nobody awaits this task, so a failure has to be caught and shown here. The action is taken by
// value: the lambda and what it captured, such as a password, must live in this coroutine's frame
// until the action has ended.
QCoro::Task<> AuthNotifier::runRequest(Action action, bool changesSession, bool isSignOut) {
    QPointer<AuthNotifier> self(this);
    // Closing the window waits for a sign-out, within the close's bound.
    WorkInFlight::Hold hold = isSignOut && m_deps.work ? m_deps.work->hold() : WorkInFlight::Hold();
    if (isSignOut)
        setSigningOut(true);
    // Carried out of the catch block because C++ allows no co_await inside one, and the handling
    // below has to wait for the sync status.
    std::exception_ptr failure;
    try {
        auto running = action(this);
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Taken back before the state drops busy below, so that whoever hears that change can start
    // the next request at once.
    m_requestRunning = false;
    if (isSignOut)
        setSigningOut(false);
    if (stale()) {
        // The page was opened afresh meanwhile: that flow only learns that it may go on.
        if (changesSession) {
            auto telling = tellSessionChanged();
            co_await telling;
            if (!self)
                co_return;
        }
        // A failure is not shown on the new page, which did not ask for this request. Only busy is
        // dropped, which startAt had taken over from it.
        AuthFormState next = m_state;
        next.busy = false;
        setState(next);
        co_return;
    }
    if (!failure) {
        // Some actions have dropped busy along with their result, as finish does. This is for
        // those that have not, such as retryClear when no clear is pending.
        if (m_state.busy) {
            AuthFormState next = m_state;
            next.busy = false;
            setState(next);
        }
        // Sent after the state has settled, so a listener finds busy off and may start another
        // request.
        if (isSignOut)
            emit signedOut();
        co_return;
    }
    const QString sentence = failureSentence(failure);
    // The kind is enough to follow a failure; the server's text may echo what was typed.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiFailure &apiFailure) {
        AppLogger::info(QStringLiteral("auth: request failed (%1)").arg(apiFailureKindName(apiFailure.kind())));
    } catch (...) {
        AppLogger::warn(QStringLiteral("auth: request failed — ") + AppLogger::describe(failure));
    }
    if (changesSession) {
        // The session may be stored already, and the sync was stopped for it: let the status
        // read whatever is stored now.
        auto telling = tellSessionChanged();
        co_await telling;
        if (!self)
            co_return;
    }
    AuthFormState next = m_state;
    next.busy = false;
    next.error = sentence;
    setState(next);
    if (isSignOut)
        emit signOutFailed(sentence);
}

// A failed refresh is logged and goes no further, so it cannot turn a finished sign-in or sign-out
// into a failed one. The local shared pointer keeps the status object alive through the wait, even
// if this notifier goes.
QCoro::Task<> AuthNotifier::tellSessionChanged() {
    if (!m_deps.syncStatus)
        co_return;
    std::shared_ptr<SyncStatusNotifier> status = m_deps.syncStatus;
    try {
        auto telling = status->onSessionChanged();
        co_await telling;
    } catch (...) {
        AppLogger::warn(QStringLiteral("auth: the sync status could not be refreshed — ") +
                        AppLogger::describe(std::current_exception()));
    }
}

// The last step of signing up, signing in and resetting a password. The page sees done only after
// the sync status has heard of the new session. If the page is opened afresh during that wait,
// done is not set and runRequest tells the status once more.
QCoro::Task<> AuthNotifier::finish() {
    QPointer<AuthNotifier> self(this);
    if (stale())
        co_return; // told when the request ends
    auto telling = tellSessionChanged();
    co_await telling;
    if (!self || stale())
        co_return;
    // In full: the page's own "Signed in" toast follows at once, and must not wipe this one out.
    if (m_deps.toasts && !m_deps.service->sessionRemembered())
        m_deps.toasts->showInfoInFull(kNotRemembered);
    AuthFormState next = m_state;
    next.done = true;
    next.busy = false;
    next.error.reset();
    setState(next);
}

// Shared by sign-up and reset. The step moves on only when the service took the request, as an
// exception skips everything after the wait. The address is kept because the later steps take it
// from the state and not from the page.
void AuthNotifier::requestCode(const QString &email, CodeRequest call, AuthStep nextStep) {
    run([email, call = std::move(call), nextStep](AuthNotifier *self) -> QCoro::Task<> {
        QPointer<AuthNotifier> alive(self);
        auto service = self->m_deps.service;
        auto calling = call(*service, email);
        co_await calling;
        // An answer for an earlier opening must not move the new page to a code step; runRequest
        // drops busy for it.
        if (!alive || alive->stale())
            co_return;
        AuthFormState next = alive->m_state;
        next.email = normalisedEmail(email);
        next.step = nextStep;
        next.notice = kCodeOnItsWay;
        next.busy = false;
        alive->setState(next);
    });
}

void AuthNotifier::checkCode(const QString &code, CodeCheck call, AuthStep nextStep) {
    run([code, call = std::move(call), nextStep](AuthNotifier *self) -> QCoro::Task<> {
        QPointer<AuthNotifier> alive(self);
        auto service = self->m_deps.service;
        // Checked against the address the code was requested for, as requestCode kept it.
        auto calling = call(*service, code, self->m_state.email);
        co_await calling;
        if (!alive || alive->stale())
            co_return;
        AuthFormState next = alive->m_state;
        // Kept because completeSignUp and resetPassword send the code again, together with the
        // address.
        next.code = code.trimmed();
        next.step = nextStep;
        next.busy = false;
        alive->setState(next);
    });
}

void AuthNotifier::requestSignUpCode(const QString &email) {
    requestCode(
        email, [](AuthService &s, const QString &e) { return s.requestSignUpCode(e); }, AuthStep::SignUpVerify);
}

void AuthNotifier::checkSignUpCode(const QString &code) {
    checkCode(
        code, [](AuthService &s, const QString &c, const QString &e) { return s.checkSignUpCode(c, e); },
        AuthStep::SignUpPassword);
}

void AuthNotifier::completeSignUp(const QString &password) {
    run(
        [password](AuthNotifier *self) -> QCoro::Task<> {
            QPointer<AuthNotifier> alive(self);
            auto service = self->m_deps.service;
            // Read before the first wait, so turning the switch while the request runs does not
            // change what this sign-in may take over.
            const bool consent = self->m_state.dataConsent;
            // No address is given, so nobody signing up is taken for the owner of the data, and a
            // clear that is still asked for is tried.
            auto clearing = clearBeforeSignIn(self, std::nullopt);
            co_await clearing;
            if (!alive)
                co_return;
            auto calling = service->completeSignUp(self->m_state.code, self->m_state.email, password, consent);
            co_await calling;
            if (!alive)
                co_return;
            auto finishing = alive->finish();
            co_await finishing;
        },
        true);
}

void AuthNotifier::signIn(const QString &email, const QString &password) {
    run(
        [email, password](AuthNotifier *self) -> QCoro::Task<> {
            QPointer<AuthNotifier> alive(self);
            auto service = self->m_deps.service;
            const bool consent = self->m_state.dataConsent;
            // The typed address goes along so that the owner of the data, signing in again, is let
            // through without a clear.
            auto clearing = clearBeforeSignIn(self, email);
            co_await clearing;
            if (!alive)
                co_return;
            auto calling = service->signIn(email, password, consent);
            co_await calling;
            if (!alive)
                co_return;
            auto finishing = alive->finish();
            co_await finishing;
        },
        true);
}

void AuthNotifier::requestPasswordReset(const QString &email) {
    if (m_state.pinRefused) {
        // "Try again": the account is read anew (the keyring may have been unlocked since).
        AuthFormState next = m_state.cleared();
        next.pinRefused = false;
        next.pinning = true;
        setState(next);
        // Only the account is read again and no code is requested, so the user has to ask once
        // more when the address is known.
        pinToSignedInAccount(m_flow);
        return;
    }
    if (m_state.pinning)
        return; // the account is still being read; its address follows
    // A pinned address wins over the one handed in: while signed in, the code is requested for the
    // account's own address.
    requestCode(
        m_state.pinnedEmail.isEmpty() ? email : m_state.pinnedEmail, [](AuthService &s, const QString &e) { return s.requestPasswordReset(e); }, AuthStep::ResetVerify);
}

void AuthNotifier::checkResetCode(const QString &code) {
    checkCode(
        code, [](AuthService &s, const QString &c, const QString &e) { return s.checkResetCode(c, e); },
        AuthStep::ResetPassword);
}

void AuthNotifier::resetPassword(const QString &newPassword) {
    run(
        [newPassword](AuthNotifier *self) -> QCoro::Task<> {
            QPointer<AuthNotifier> alive(self);
            auto service = self->m_deps.service;
            const QString pinned = self->m_state.pinnedUserId;
            // Consent is about signing in over data that another account owns. A pinned reset is a
            // password change of the account already signed in, so a switch left on does not count
            // there.
            const bool consent = pinned.isEmpty() && self->m_state.dataConsent;
            if (pinned.isEmpty()) {
                // Not a password change while signed in: it signs in.
                auto clearing = clearBeforeSignIn(self, self->m_state.email);
                co_await clearing;
                if (!alive)
                    co_return;
            }
            auto calling = service->resetPassword(self->m_state.code, self->m_state.email, newPassword,
                                                  pinned.isEmpty() ? std::nullopt : std::optional<QString>(pinned), consent);
            co_await calling;
            if (!alive)
                co_return;
            auto finishing = alive->finish();
            co_await finishing;
        },
        true);
}

// Returns normally only when the clear went through. A failure must leave as an exception, because
// callers go on to note the data as cleared.
QCoro::Task<> AuthNotifier::clearData(AuthNotifier *self) {
    QPointer<AuthNotifier> alive(self);
    // No cycle may write while the data goes, nor re-insert pulled rows after it.
    if (auto status = self->m_deps.syncStatus) {
        auto stopping = status->stopForSignOut();
        co_await stopping;
    }
    // If the notifier went while the sync was stopping, there is no clearer either, and the throw
    // below keeps that from passing for a finished clear. The shared pointer holds the clearer for
    // as long as it works.
    std::shared_ptr<LocalDataClearer> clearer = alive && alive->m_deps.localData ? alive->m_deps.localData() : nullptr;
    if (!clearer)
        throw LocalDataClearError("The local data could not be cleared.");
    auto clearing = clearer->clear();
    co_await clearing;
}

// Shared by signOut, finishPending and retryClear. A failed clear leaves as an exception before
// localDataCleared is reached, so it is not noted as done. A keyring that kept the session is
// reported only at the end, after the clear has had its turn.
QCoro::Task<> AuthNotifier::endSession(AuthNotifier *self, bool clearLocalData) {
    QPointer<AuthNotifier> alive(self);
    auto service = self->m_deps.service;
    // The session ends first, at the account and in the keyring where it answers; a clear that
    // cannot finish then keeps no session. A keyring that kept it holds up nothing else: no start
    // uses it again.
    bool keyringKept = false;
    // Only the keyring's refusal is held back here; another failure of signOut ends the step
    // before the local data is touched.
    try {
        auto signingOut = service->signOut();
        co_await signingOut;
    } catch (const CredentialStoreError &e) {
        AppLogger::warn(QStringLiteral("auth: the session could not be deleted — ") + QString::fromUtf8(e.what()));
        keyringKept = true;
    }
    if (clearLocalData) {
        if (!alive)
            co_return;
        auto clearing = clearData(alive);
        co_await clearing;
        try {
            auto noting = service->localDataCleared();
            co_await noting;
        } catch (...) {
            // The clear would only run again at the next start, over nothing new.
            AppLogger::warn(QStringLiteral("auth: could not note that the local data is cleared — ") +
                            AppLogger::describe(std::current_exception()));
        }
        // Skipped when the keyring kept the session, as that sign-out has to stay pending for the
        // next start.
        if (!keyringKept) {
            // What is left: the sign-out's own record.
            try {
                auto finishing = service->signOut();
                co_await finishing;
            } catch (const CredentialStoreError &e) {
                AppLogger::warn(QStringLiteral("auth: the session could not be deleted — ") + QString::fromUtf8(e.what()));
                keyringKept = true;
            }
        }
    }
    // Leaves without telling the sync status; for a failed sign-out runRequest does that.
    if (keyringKept)
        throw SignOutNotFinished();
    if (!alive)
        co_return;
    auto telling = alive->tellSessionChanged();
    co_await telling;
}

void AuthNotifier::signOut(bool clearLocalData) {
    const bool started = run(
        [clearLocalData](AuthNotifier *self) -> QCoro::Task<> {
            QPointer<AuthNotifier> alive(self);
            auto service = self->m_deps.service;
            try {
                // Recorded before anything is ended, so that closing in the middle leaves
                // finishPendingSignOut something to pick up. If recording fails, the session has
                // not been touched and the user is told that the sign-out did not start.
                auto beginning = service->beginSignOut(clearLocalData);
                co_await beginning;
            } catch (...) {
                AppLogger::warn(QStringLiteral("auth: the sign-out could not be recorded — ") +
                                AppLogger::describe(std::current_exception()));
                throw SignOutNotStarted();
            }
            if (!alive)
                co_return;
            // The flag and the text leave the catch block so that clearFailureTold can be awaited
            // before the failure is thrown on in the sign-out's own words.
            bool clearFailed = false;
            QString clearError;
            try {
                auto ending = endSession(alive, clearLocalData);
                co_await ending;
            } catch (const LocalDataClearError &e) {
                clearFailed = true;
                clearError = QString::fromStdString(e.what());
                if (alive)
                    alive->clearFailed(std::current_exception());
            }
            if (clearFailed) {
                // Signed out, with the clear still pending: the next start tries it again, and
                // work made after this was told is never cleared unasked.
                try {
                    auto noting = service->clearFailureTold();
                    co_await noting;
                } catch (...) {
                    AppLogger::warn(QStringLiteral("auth: could not note that the failed clear was told — ") +
                                    AppLogger::describe(std::current_exception()));
                }
                throw SignOutClearNotFinished(clearError);
            }
            if (!alive)
                co_return;
            // A fresh state, not a copy: the address, the code and the notices of the account just
            // left are dropped, and the step is back at sign-in.
            AuthFormState signedOut;
            signedOut.done = true;
            alive->setState(signedOut);
        },
        true, true);
    if (!started)
        AppLogger::info(QStringLiteral("auth: sign-out ignored while another request runs"));
}

// Finishes a recorded sign-out, at a start or ahead of a sign-in. With clearAsked false it only
// ends the session. With it true there are two cases: if the clear is still asked for, the data
// goes; if not, clearLocalData turns false and clearSetAside true, the data stays, and a toast
// says so at the end.
QCoro::Task<> AuthNotifier::finishPending(AuthNotifier *self, bool clearAsked) {
    QPointer<AuthNotifier> alive(self);
    // Copied now, as self may be gone by the time the outcome has to be shown.
    auto toasts = self->m_deps.toasts;
    auto service = self->m_deps.service;
    bool clearLocalData = clearAsked;
    bool clearSetAside = false;
    if (clearAsked) {
        // Work made after the user heard the clear failed is never cleared unasked.
        auto asking = service->clearStillAsked();
        clearLocalData = co_await asking;
        clearSetAside = !clearLocalData;
        if (!alive)
            co_return;
    }
    if (clearSetAside) {
        // The data stays its owner's: the sign-in page asks before anyone's sign-in takes it.
        auto settingAside = service->setClearAside();
        co_await settingAside;
        if (!alive)
            co_return;
    }
    std::exception_ptr failure;
    QString sentence;
    bool clearFailed = false;
    try {
        auto ending = endSession(alive, clearLocalData);
        co_await ending;
    } catch (const LocalDataClearError &e) {
        failure = std::current_exception();
        // The toast speaks of the sign-out as a whole, while the exception rethrown below reaches
        // the caller unchanged.
        sentence = clearNotFinishedSentence(QString::fromStdString(e.what()));
        clearFailed = true;
        if (alive)
            alive->clearFailed(failure);
    } catch (...) {
        failure = std::current_exception();
        sentence = QStringLiteral("Signing out could not be finished. ") + failureSentence(failure);
    }
    if (failure) {
        // Still pending: the session stays unused and the next start tries again.
        if (toasts)
            toasts->showError(sentence);
        if (clearFailed) {
            try {
                auto noting = service->clearFailureTold();
                co_await noting;
            } catch (...) {
                AppLogger::warn(QStringLiteral("auth: could not note that the failed clear was told — ") +
                                AppLogger::describe(std::current_exception()));
            }
        }
        // The caller must see the failure: finishPendingSignOut lets it end the request, so
        // signOutFailed can go out, while clearBeforeSignIn logs it and goes on to the service.
        std::rethrow_exception(failure);
    }
    // A failure has left by now, so one run shows one toast at most: for the failure or for the
    // data set aside.
    if (clearSetAside && toasts)
        toasts->showError(kSignOutClearSetAside);
}

QCoro::Task<> AuthNotifier::clearBeforeSignIn(AuthNotifier *self, std::optional<QString> email) {
    auto service = self->m_deps.service;
    // A pending sign-out that asked for no clear does not hold up a sign-in.
    if (service->pendingSignOut() != PendingSignOut::Stage::ClearLocalData)
        co_return;
    // The person who asked for the clear signs in again: the clear is called off and they take
    // their data back, as the page says.
    const std::optional<QString> owner = service->dataOwnerEmail();
    // Only the typed address is normalised here, so dataOwnerEmail has to give its own in that
    // form for the two to match. Without a typed address or a known owner the code goes on to the
    // clear.
    if (email && owner && AuthService::normalisedEmail(*email) == *owner)
        co_return;
    // Anyone else: the data goes before a sign-in may take it, and while it cannot, the service
    // refuses the sign-in.
    try {
        // Set aside only at a start, where its owner is told; never by someone else's sign-in.
        QPointer<AuthNotifier> alive(self);
        auto asking = service->clearStillAsked();
        // A clear no longer asked for is left alone: the data stays, and the sign-in goes on to
        // the service.
        if (!co_await asking || !alive)
            co_return;
        auto finishing = finishPending(self, true);
        co_await finishing;
    } catch (...) {
        AppLogger::warn(QStringLiteral("auth: the clear asked for at the last sign-out still could not finish — ") +
                        AppLogger::describe(std::current_exception()));
    }
}

// The consent is part of the state, so startAt drops it and a page opened again has to ask again.
void AuthNotifier::setDataConsent(bool consent) {
    if (m_state.dataConsent == consent)
        return;
    AuthFormState next = m_state;
    next.dataConsent = consent;
    setState(next);
}

void AuthNotifier::clearSetAsideData() {
    const bool started = run(
        [](AuthNotifier *self) -> QCoro::Task<> {
            QPointer<AuthNotifier> alive(self);
            auto service = self->m_deps.service;
            // A clear that fails throws past localDataCleared, so the data is not noted as gone
            // and runRequest shows why.
            auto clearing = clearData(self);
            co_await clearing;
            auto noting = service->localDataCleared();
            co_await noting;
            if (!alive)
                co_return;
            // The page stops asking once the request ends.
            auto reading = alive->readDataOwner(alive->m_flow);
            // Asked with the flow number of this moment, so that a page opened afresh during the
            // clear gets the answer too.
            co_await reading;
        },
        true);
    if (!started)
        AppLogger::info(QStringLiteral("auth: the clear waits, as another request runs"));
}

void AuthNotifier::retryClear() {
    const bool started = run(
        [](AuthNotifier *self) -> QCoro::Task<> {
            QPointer<AuthNotifier> alive(self);
            auto service = self->m_deps.service;
            // With no clear pending the action ends at once, and runRequest drops busy as after
            // other successes.
            if (service->pendingSignOut() != PendingSignOut::Stage::ClearLocalData)
                co_return;
            std::exception_ptr failure;
            try {
                auto clearing = clearData(self);
                co_await clearing;
            } catch (const LocalDataClearError &) {
                // Only a failed clear is kept for the steps below. Other exceptions go straight to
                // runRequest and are not noted as a clear that was told to have failed.
                failure = std::current_exception();
            }
            if (failure) {
                if (alive)
                    alive->clearFailed(failure);
                // Asked for again, over the data as it stands now.
                try {
                    auto noting = service->clearFailureTold();
                    co_await noting;
                } catch (...) {
                    AppLogger::warn(QStringLiteral("auth: could not note that the failed clear was told — ") +
                                    AppLogger::describe(std::current_exception()));
                }
                std::rethrow_exception(failure);
            }
            // Noted before the session is ended, so a keyring that fails afterwards does not leave
            // the finished clear without its note.
            auto noting = service->localDataCleared();
            co_await noting;
            if (!alive)
                co_return;
            // Needs no signal of its own: busy is still on, and dropping it at the end of the
            // request sends stateChanged.
            alive->m_clearFailure.clear();
            // The session ended at the sign-out: what is left is its record.
            auto ending = endSession(alive, false);
            // False keeps endSession from clearing a second time; it still tells the sync status,
            // which clearData had stopped.
            co_await ending;
            if (!alive)
                co_return;
            auto reading = alive->readDataOwner(alive->m_flow);
            co_await reading;
        },
        true);
    if (!started)
        AppLogger::info(QStringLiteral("auth: the clear waits, as another request runs"));
}

void AuthNotifier::finishPendingSignOut() {
    // With no sign-out on record a start ends here, without a request and without busy showing on
    // the page.
    const std::optional<PendingSignOut::Stage> stage = m_deps.service->pendingSignOut();
    if (!stage)
        return;
    AppLogger::info(QStringLiteral("auth: finishing the sign-out confirmed before Tovrin last closed"));
    const bool clearAsked = *stage == PendingSignOut::Stage::ClearLocalData;
    const bool started = run(
        [clearAsked](AuthNotifier *self) -> QCoro::Task<> {
            QPointer<AuthNotifier> alive(self);
            auto finishing = finishPending(self, clearAsked);
            co_await finishing;
            if (!alive)
                co_return;
            // A copy this time, not a fresh state as in signOut: the sign-in page may be open
            // already, and what readDataOwner put there must stay. For the same reason done is not
            // set.
            AuthFormState signedOut = alive->m_state;
            signedOut.busy = false;
            alive->setState(signedOut);
        },
        true, true);
    if (!started)
        AppLogger::warn(QStringLiteral("auth: the pending sign-out waits, as another request runs"));
}

} // namespace tovrin

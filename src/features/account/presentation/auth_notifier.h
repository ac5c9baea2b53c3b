#pragma once

#include "core/providers/provider_container.h"
#include "features/account/domain/auth_service.h"
#include "features/account/presentation/auth_form_state.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

class LocalDataClearer;
class ToastSink;
class SyncStatusNotifier;
class WorkInFlight;

// The sign-in page's flows (create an account, sign in, reset the password) and the sign-out of
// the settings page. One request runs at a time: while one runs, every other is ignored.
// Failures end as a sentence in `error`, never as an exception.
class AuthNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int step READ stepValue NOTIFY stateChanged)
    Q_PROPERTY(QString email READ email NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY stateChanged)
    Q_PROPERTY(bool done READ done NOTIFY stateChanged)
    Q_PROPERTY(QString blurb READ blurb NOTIFY stateChanged)
    Q_PROPERTY(int progress READ progress NOTIFY stateChanged)
    // The signed-in account's address during a password change; empty otherwise.
    Q_PROPERTY(QString pinnedEmail READ pinnedEmail NOTIFY stateChanged)
    // A password change whose account could not be read: no address to type, only "Try again".
    Q_PROPERTY(bool accountUnreadable READ accountUnreadable NOTIFY stateChanged)
    // The address may not be typed: it is pinned, being read, or could not be read.
    Q_PROPERTY(bool emailLocked READ emailLocked NOTIFY stateChanged)
    // Signed out over data an account owns: the page says whose it is before a sign-in takes it.
    Q_PROPERTY(QString othersDataNotice READ othersDataNotice NOTIFY stateChanged)
    // A sign-out runs (also one finished at start-up).
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)
    // The data here was kept from a clear that was set aside: the page asks before a sign-in takes it.
    Q_PROPERTY(bool dataConsentNeeded READ dataConsentNeeded NOTIFY stateChanged)
    Q_PROPERTY(bool dataConsent READ dataConsent NOTIFY stateChanged)
    // What a sign-in waits for while the keyring has not kept it; empty otherwise.
    Q_PROPERTY(QString keyringWait READ keyringWait NOTIFY stateChanged)
    // A clear asked for at sign-out has not finished: what stops it and who may sign in; empty otherwise.
    Q_PROPERTY(QString unfinishedClear READ unfinishedClear NOTIFY stateChanged)
public:
    struct Dependencies {
        std::shared_ptr<AuthService> service;
        // Asked only when a sign-out clears local data.
        std::function<std::shared_ptr<LocalDataClearer>()> localData;
        // Told after every change of session; may be absent in tests.
        std::shared_ptr<SyncStatusNotifier> syncStatus;
        // Where a sign-in that will not be remembered is said; may be absent in tests.
        std::shared_ptr<ToastSink> toasts;
        // Held while a sign-out runs, so that closing the window waits for it; may be absent.
        std::shared_ptr<WorkInFlight> work;
    };

    // No default constructor: Qt 6.4 would build an idle second instance for QML with it.
    AuthNotifier(Dependencies deps, QObject *parent);
    static AuthNotifier *create(QQmlEngine *engine, QJSEngine *);

    const AuthFormState &state() const { return m_state; }
    AuthStep step() const { return m_state.step; }
    int stepValue() const { return int(m_state.step); }
    QString email() const { return m_state.email; }
    bool busy() const { return m_state.busy; }
    QString error() const { return m_state.error.value_or(QString()); }
    QString notice() const { return m_state.notice.value_or(QString()); }
    bool done() const { return m_state.done; }
    QString blurb() const {
        // Said on the page for as long as it holds, not only in a passing toast.
        if (m_state.pinRefused)
            return kSessionUnreadable;
        return AuthUsecases::blurbFor(m_state.step).value_or(QString());
    }
    int progress() const { return AuthUsecases::progressOf(m_state.step); }
    QString pinnedEmail() const { return m_state.pinnedEmail; }
    bool accountUnreadable() const { return m_state.pinRefused; }
    bool emailLocked() const { return !m_state.pinnedEmail.isEmpty() || m_state.pinning || m_state.pinRefused; }
    // True while a request runs, also one of a flow that was replaced.
    bool requestRunning() const { return m_requestRunning; }
    bool signingOut() const { return m_signingOut; }
    // What happens to the data here at a sign-in, with the consent switch as it stands.
    QString othersDataNotice() const;
    QString unfinishedClear() const;
    bool dataConsentNeeded() const { return m_state.othersData && m_state.setAsideData; }
    bool dataConsent() const { return m_state.dataConsent; }
    QString keyringWait() const { return m_state.waitingForKeyring ? kWaitingForKeyring : QString(); }

    static inline const QString kNotRemembered =
        QStringLiteral("Signed in, but this device could not keep your sign-in safely. You will need to sign in "
                       "again after Tovrin closes.");
    static inline const QString kSessionUnreadable =
        QStringLiteral("Your account could not be read on this device (the system keyring may be locked), so the "
                       "password cannot be changed now. Unlock the keyring and try again.");
    static inline const QString kOtherAccount =
        QStringLiteral("That code belongs to another account. You are still signed in as before.");
    // The keyring kept the session past a confirmed sign-out.
    static inline const QString kSignOutNotFinished =
        QStringLiteral("Your sign-in could not be removed from the system keyring (it is locked or does not answer). "
                       "Tovrin no longer uses it on this device and removes it when it next starts.");
    // The session ended, but the data of the sign-out could not be cleared: how the sentence
    // starts; what failed and what is still on this device follow (clearNotFinishedSentence).
    static inline const QString kSignOutClearNotFinished =
        QStringLiteral("Signed out, but the data on this device could not be cleared");
    static inline const QString kClearTriedAgain = QStringLiteral("Tovrin tries again to clear it when it next starts.");
    // The sentence for a clear that failed with `clearError` (the clear's own sentence).
    static QString clearNotFinishedSentence(const QString &clearError);
    static inline const QString kSignOutClearSetAside =
        QStringLiteral("Signed out, but the data on this device was not cleared: it changed after the clear could "
                       "not be finished. Sign in and sign out again to clear it.");
    // A sign-in while the data a person asked to clear at sign-out is still on this device.
    static inline const QString kClearStillPending =
        QStringLiteral("You cannot sign in yet: the data on this device still has to be cleared, as the last person "
                       "to sign out asked. Nothing of it went to your account. Try the clear again, or let that person "
                       "sign in.");
    // Said on the sign-in page while nobody is signed in over data an account owns.
    static inline const QString kOthersDataHere =
        QStringLiteral("The data on this device belongs to another account. If you sign in, it goes to the account "
                       "you sign in to, work not yet synced included.");
    // A sign-in over data set aside, before the person agreed that it goes to their account.
    static inline const QString kDataConsentNeeded =
        QStringLiteral("You are not signed in: first choose whether the data on this device goes to the account you sign "
                       "in to, or clear it.");
    // Said once a new sign-in has waited a moment for the keyring.
    static inline const QString kWaitingForKeyring =
        QStringLiteral("Waiting for the system keyring to keep your sign-in. If it asks for its password, unlock it.");
    // How long a sign-in waits for the keyring before the page says so.
    static constexpr std::chrono::milliseconds kKeyringWaitShownAfter{1500};
    // A confirmed sign-out could not be kept, so none of it was started.
    static inline const QString kSignOutNotStarted =
        QStringLiteral("Signing out could not start, because this device's settings could not be saved. You are "
                       "still signed in and nothing was deleted. Try again.");

    // A fresh flow at `step`. A password change started while signed in is pinned to the
    // signed-in account. A request of an earlier flow still runs to its end (no second one
    // starts meanwhile) but no longer changes this flow.
    void startAt(AuthStep step);
    QCoro::Task<> pinToSignedInAccount(quint64 flow);
    QCoro::Task<> readDataOwner(quint64 flow);
    // Keeps the flow, shows `step`, forgets the last error and notice.
    void goTo(AuthStep step);
    // The same for QML, which passes AuthStep values as numbers.
    Q_INVOKABLE void startAt(int step) { startAt(authStepFromInt(step)); }
    Q_INVOKABLE void goTo(int step) { goTo(authStepFromInt(step)); }
    Q_INVOKABLE void requestSignUpCode(const QString &email);
    Q_INVOKABLE void checkSignUpCode(const QString &code);
    Q_INVOKABLE void completeSignUp(const QString &password);
    Q_INVOKABLE void signIn(const QString &email, const QString &password);
    Q_INVOKABLE void requestPasswordReset(const QString &email);
    Q_INVOKABLE void checkResetCode(const QString &code);
    Q_INVOKABLE void resetPassword(const QString &newPassword);
    // With `clearLocalData` the local data reset runs first; when it fails the session stays.
    // Ends with signedOut() or signOutFailed(sentence). Kept until it has finished: a sign-out
    // cut off by the program's end is finished by finishPendingSignOut at the next start.
    Q_INVOKABLE void signOut(bool clearLocalData);
    // The person at the sign-in page agrees (or no longer agrees) that data set aside goes to the
    // account they sign in to.
    Q_INVOKABLE void setDataConsent(bool consent);
    // The person at the sign-in page chose not to take data set aside: the clear its owner asked
    // for runs now.
    Q_INVOKABLE void clearSetAsideData();
    // The person at the sign-in page tries the clear asked for at the last sign-out again.
    Q_INVOKABLE void retryClear();
    // At start-up: finishes a sign-out confirmed before and not finished; a toast says when it
    // still cannot finish. Nothing when none is pending.
    void finishPendingSignOut();

    // The sentence for a failed request.
    static QString failureSentence(const std::exception_ptr &error);

signals:
    void stateChanged();
    void signingOutChanged();
    void signedOut();
    void signOutFailed(const QString &message);

private:
    using Action = std::function<QCoro::Task<>(AuthNotifier *self)>;
    // Runs `action` as the one request; false when another one runs.
    bool run(Action action, bool changesSession = false, bool isSignOut = false);
    QCoro::Task<> runRequest(Action action, bool changesSession, bool isSignOut);
    // The sign-up and reset flows share their code steps; only the call and the next step differ.
    using CodeRequest = std::function<QCoro::Task<>(AuthService &, const QString &email)>;
    using CodeCheck = std::function<QCoro::Task<>(AuthService &, const QString &code, const QString &email)>;
    void requestCode(const QString &email, CodeRequest call, AuthStep nextStep);
    void checkCode(const QString &code, CodeCheck call, AuthStep nextStep);
    QCoro::Task<> finish();
    QCoro::Task<> tellSessionChanged();
    // The steps a confirmed sign-out has left, ending with the session change told; `clearLocalData`
    // clears the data first.
    static QCoro::Task<> endSession(AuthNotifier *self, bool clearLocalData);
    // Stops the sync and clears the local data; throws LocalDataClearError when it cannot.
    static QCoro::Task<> clearData(AuthNotifier *self);
    // The rest of a sign-out confirmed before; throws (after its toast) when it cannot finish.
    static QCoro::Task<> finishPending(AuthNotifier *self, bool clearAsked);
    // Before a sign-in: finishes a pending clear the last owner confirmed, when it can now.
    // Skipped for the person who asked for it (`email`, as typed): they take the data back.
    static QCoro::Task<> clearBeforeSignIn(AuthNotifier *self, std::optional<QString> email);
    // Where the clear stopped, for the page.
    void clearFailed(const std::exception_ptr &failure);
    void setSigningOut(bool running);
    void keepingSession(bool keeping);
    void setState(AuthFormState state);

    // The request's flow was replaced while it ran.
    bool stale() const { return m_requestFlow != m_flow; }

    Dependencies m_deps;
    AuthFormState m_state;
    quint64 m_flow = 0;
    quint64 m_requestFlow = 0;
    bool m_requestRunning = false;
    bool m_signingOut = false;
    QTimer m_keyringWait;
    // What stopped the last clear of this run; empty when none failed.
    QString m_clearFailure;
};

} // namespace tovrin

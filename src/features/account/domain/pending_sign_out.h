#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tovrin {

class PreferencesService;

// A sign-out the user confirmed and that has not finished, kept in the preferences box (never in
// the keyring, which may be what holds the sign-out up) from before its first step until the
// stored session is gone. While it is kept, the stored session is no one's to use; a program
// that ended meanwhile finishes the sign-out at its next start instead of coming back signed in.
class PendingSignOut {
public:
    static inline const QString kKey = QStringLiteral("tovrin.account.signOutPending");
    // Where the local data stood when the user was told its clear failed.
    static inline const QString kToldKey = QStringLiteral("tovrin.account.signOutClearToldAt");
    // A clear set aside (work was made after its owner heard it failed): the data stays its
    // owner's until a sign-in its person agreed to takes it, or the clear runs after all.
    static inline const QString kSetAsideKey = QStringLiteral("tovrin.account.clearSetAside");

    // The e-mail of the account the local data belongs to, noted when an account takes it, so the
    // sign-in page can say whose it is.
    static inline const QString kOwnerEmailKey = QStringLiteral("tovrin.account.dataOwnerEmail");

    // What is left: the local data to clear and then the session to end, or only the session.
    enum class Stage { ClearLocalData, EndSession };

    explicit PendingSignOut(std::shared_ptr<PreferencesService> preferences);

    // Nothing when no sign-out is pending. A value this version does not know counts as the
    // session still to end: a confirmed sign-out is never read as undone.
    std::optional<Stage> stage() const;
    bool pending() const { return stage().has_value(); }

    // Complete once the box is on disk; throws when it cannot be written.
    QCoro::Task<> record(Stage stage);
    QCoro::Task<> forget();
    // The user was told the clear failed, with the local data at `changeMark`: it may be run again
    // only over that same data.
    QCoro::Task<> noteClearFailureTold(QString changeMark);
    std::optional<QString> clearFailureToldAt() const;
    bool clearSetAside() const;
    QCoro::Task<> noteClearSetAside();
    QCoro::Task<> forgetClearSetAside();
    std::optional<QString> ownerEmail() const;
    // Empty: whose the data is, is no longer known.
    QCoro::Task<> noteOwnerEmail(QString email);

private:
    std::shared_ptr<PreferencesService> m_preferences;
};

} // namespace tovrin

#pragma once

#include "core/providers/provider_container.h"
#include "features/teams/domain/team_service.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tovrin {

class SyncStatusNotifier;

struct InviteScreenState {
    bool isLoading = true;
    bool isAccepting = false;
    std::optional<InvitePreview> preview;
    std::optional<InviteRecipient> recipient;
    bool addInvitedEmail = false;
    QString emailLabel = QStringLiteral("Work");
    std::optional<AcceptedInvite> accepted;
    std::optional<QString> message;

    // Nothing accepted yet, not accepting now, and a pending preview.
    bool canAccept() const;
    bool operator==(const InviteScreenState &) const = default;
};

// The invitation page of one token; kept for the whole run, so the page opened again for the
// same token starts from where it was (an accepted invitation stays accepted).
class InviteNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the state container")
    // "loading", "accepted", "unavailable", "pending", "used", "revoked", "expired" or "invalid".
    Q_PROPERTY(QString page READ page NOTIFY stateChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    // The stored session was read and holds no account: only then is a sign-in offered.
    Q_PROPERTY(bool signedOut READ signedOut NOTIFY signedInChanged)
    // Whether anyone is signed in is known (a LoadState value): Loading until the stored session
    // has answered, Failed when its last read failed.
    Q_PROPERTY(int accountLoad READ accountLoad NOTIFY signedInChanged)
    Q_PROPERTY(bool isAccepting READ isAccepting NOTIFY stateChanged)
    Q_PROPERTY(bool canAccept READ canAccept NOTIFY stateChanged)
    Q_PROPERTY(QString projectName READ projectName NOTIFY stateChanged)
    Q_PROPERTY(QString invitedByName READ invitedByName NOTIFY stateChanged)
    Q_PROPERTY(QString roleSentence READ roleSentence NOTIFY stateChanged)
    Q_PROPERTY(QString roleDescription READ roleDescription NOTIFY stateChanged)
    Q_PROPERTY(bool hasRecipient READ hasRecipient NOTIFY stateChanged)
    Q_PROPERTY(QString recipientEmail READ recipientEmail NOTIFY stateChanged)
    // "primary", "secondary", "available" or "used".
    Q_PROPERTY(QString relationship READ relationship NOTIFY stateChanged)
    Q_PROPERTY(bool addInvitedEmail READ addInvitedEmail NOTIFY stateChanged)
    Q_PROPERTY(QString emailLabel READ emailLabel NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(QString acceptedProjectName READ acceptedProjectName NOTIFY stateChanged)
public:
    static inline const QString kDefaultLabel = QStringLiteral("Work");

    struct Dependencies {
        std::shared_ptr<TeamService> service;
        // The signed-in flag; optional (signed out without it).
        QPointer<SyncStatusNotifier> status;
        // Pulls everything again after an acceptance; optional.
        std::function<QCoro::Task<bool>()> resyncFromScratch;
        // Loads the roles again after an acceptance; optional. The resync alone may end within
        // the second of the last sync, so the last sync time would not change.
        std::function<void()> invalidateRoles;
    };

    InviteNotifier(QString token, Dependencies deps, QObject *parent = nullptr);

    const InviteScreenState &state() const { return m_state; }
    const QString &token() const { return m_token; }
    // A token that can be sent at all: not empty, not overlong, no control characters.
    static bool isUsableToken(const QString &token);

    QCoro::Task<> load();
    QCoro::Task<> loadRecipient();
    QCoro::Task<> accept();
    Q_INVOKABLE void setAddInvitedEmail(bool on);
    Q_INVOKABLE void setEmailLabel(const QString &label);
    Q_INVOKABLE void startLoad();
    Q_INVOKABLE void startLoadRecipient();
    Q_INVOKABLE void startAccept();
    // "Try again" on an account that could not be read.
    Q_INVOKABLE void readAccountAgain();

    QString page() const;
    bool signedIn() const;
    bool signedOut() const;
    int accountLoad() const;
    // The signed-in account's address; empty when signed out.
    QString account() const;
    bool isAccepting() const { return m_state.isAccepting; }
    bool canAccept() const { return m_state.canAccept(); }
    QString projectName() const { return m_state.preview ? m_state.preview->projectName : QString(); }
    QString invitedByName() const { return m_state.preview ? m_state.preview->invitedByName : QString(); }
    QString roleSentence() const;
    QString roleDescription() const;
    bool hasRecipient() const { return m_state.recipient.has_value(); }
    QString recipientEmail() const { return m_state.recipient ? m_state.recipient->email : QString(); }
    QString relationship() const;
    bool addInvitedEmail() const { return m_state.addInvitedEmail; }
    QString emailLabel() const { return m_state.emailLabel; }
    QString message() const { return m_state.message.value_or(QString()); }
    QString acceptedProjectName() const { return m_state.accepted ? m_state.accepted->projectName : QString(); }

signals:
    void stateChanged();
    // The signed-in flag or the account changed.
    void signedInChanged();

private:
    void setState(InviteScreenState state);
    void followAccount();

    QString m_token;
    Dependencies m_deps;
    InviteScreenState m_state;
    QString m_account;
    // Moves on when the account leaves: a recipient read for it is not stored.
    quint64 m_recipientGeneration = 0;
};

// One page state per token.
extern const ProviderFamily<QString, InviteNotifier> inviteNotifierProvider;

} // namespace tovrin

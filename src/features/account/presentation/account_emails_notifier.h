#pragma once

#include "core/providers/provider_container.h"
#include "features/account/domain/account_profile_service.h"
#include "features/account/presentation/account_emails_state.h"
#include "core/models/keyed_list_model.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

class SyncStatusNotifier;

// The account's e-mail addresses for the account page, its sheets and every project's e-mail
// section; one for the whole program. One change is sent at a time and one load runs at a time;
// the addresses reach QML as rows keyed by address. After sign-out it forgets the account, and a
// reply that arrives later changes nothing.
class AccountEmailsNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY stateChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY stateChanged)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY stateChanged)
    Q_PROPERTY(QString profileEmail READ profileEmail NOTIFY stateChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY stateChanged)
    Q_PROPERTY(QString pendingEmail READ pendingEmail NOTIFY stateChanged)
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY stateChanged)
    // Roles: email, label, isPrimary, projectIds, subtitle (the label, " · Primary" added).
    Q_PROPERTY(tovrin::KeyedListModel *emails READ emails CONSTANT)
public:
    static inline const QString kLoadFailed = QStringLiteral("Could not load your email addresses.");
    static inline const QString kRequestFailed = QStringLiteral("Could not send the confirmation code.");
    static inline const QString kConfirmFailed = QStringLiteral("Could not add that email.");
    static inline const QString kPrimaryFailed = QStringLiteral("Could not make that the primary email.");
    static inline const QString kLabelFailed = QStringLiteral("Could not update that email.");
    static inline const QString kRemoveFailed = QStringLiteral("Could not remove that email.");
    static inline const QString kProjectFailed = QStringLiteral("Could not update the project email.");

    struct Dependencies {
        std::shared_ptr<AccountProfileService> service;
        // Followed for sign-out; optional.
        QPointer<SyncStatusNotifier> status;
        // Re-reads the sync status after the primary address changed; optional.
        std::function<QCoro::Task<>()> refreshSyncStatus;
    };

    explicit AccountEmailsNotifier(Dependencies deps, QObject *parent = nullptr);
    ~AccountEmailsNotifier() override;
    static AccountEmailsNotifier *create(QQmlEngine *engine, QJSEngine *);

    const AccountEmailsState &state() const { return m_state; }
    bool loading() const { return m_state.loading; }
    bool saving() const { return m_state.saving; }
    QString messageText() const { return m_state.message.value_or(QString()); }
    bool loadFailed() const { return m_state.loadFailed; }
    bool hasProfile() const { return m_state.profile.has_value(); }
    QString profileEmail() const { return m_state.profile ? m_state.profile->email : QString(); }
    QString displayName() const;
    QString pendingEmail() const { return m_state.pendingEmail.value_or(QString()); }
    bool codeSent() const { return m_state.codeSent; }
    KeyedListModel *emails() const { return m_emails; }

    // Each never throws; failures land in the message.
    QCoro::Task<> load();
    QCoro::Task<bool> requestCode(QString email, QString label);
    // No at once when no address waits for its code.
    QCoro::Task<bool> confirmCode(QString code);
    QCoro::Task<bool> makePrimary(QString email);
    QCoro::Task<bool> updateLabel(QString email, QString label);
    QCoro::Task<bool> remove(QString email);
    QCoro::Task<bool> setProjectEmail(QString email, QString projectId);
    Q_INVOKABLE void resetAddFlow();
    // Signed out: the last account's addresses and any pending address go; replies still
    // under way are dropped.
    void forgetAccount();

    // For QML: each starts the operation and calls `done` with yes or no when it ends.
    Q_INVOKABLE void startLoad();
    Q_INVOKABLE void startRequestCode(const QString &email, const QString &label, const QJSValue &done = {});
    Q_INVOKABLE void startConfirmCode(const QString &code, const QJSValue &done = {});
    Q_INVOKABLE void startMakePrimary(const QString &email, const QJSValue &done = {});
    Q_INVOKABLE void startUpdateLabel(const QString &email, const QString &label, const QJSValue &done = {});
    Q_INVOKABLE void startRemove(const QString &email, const QJSValue &done = {});
    Q_INVOKABLE void startSetProjectEmail(const QString &email, const QString &projectId, const QJSValue &done = {});

    // The input rules, for the sheets' fields.
    Q_INVOKABLE QString validateEmail(const QString &text) const;
    Q_INVOKABLE QString validateLabel(const QString &text) const;
    Q_INVOKABLE QString validateCode(const QString &text) const;

signals:
    void stateChanged();

private:
    using Change = std::function<QCoro::Task<AccountProfile>(AccountProfileService &)>;
    // Runs one profile change under the saving flag; yes on success.
    QCoro::Task<bool> save(Change change, QString fallback, std::function<void(AccountEmailsState &)> onSuccess = {});
    void setState(AccountEmailsState state);
    void followStatus();
    void answerLater(QCoro::Task<bool> operation, const QJSValue &done);

    Dependencies m_deps;
    AccountEmailsState m_state;
    KeyedListModel *m_emails;
    // Bumped by sign-out; a reply from an older generation is dropped.
    quint64 m_generation = 0;
    bool m_signedIn = false;
};

extern const Provider<AccountEmailsNotifier> accountEmailsProvider;

} // namespace tovrin

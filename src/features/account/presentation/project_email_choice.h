#pragma once

#include "features/account/presentation/account_emails_notifier.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// The address a project's notifications go to, as its settings page shows it.
class ProjectEmailChoice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovrin::AccountEmailsNotifier *emails READ emails WRITE setEmails NOTIFY changed)
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    // The row opens the sheet only while the profile lists an address.
    Q_PROPERTY(bool canChoose READ canChoose NOTIFY changed)
public:
    explicit ProjectEmailChoice(QObject *parent = nullptr) : QObject(parent) {}

    AccountEmailsNotifier *emails() const { return m_emails; }
    void setEmails(AccountEmailsNotifier *emails);
    QString projectId() const { return m_projectId; }
    void setProjectId(const QString &projectId);
    QString title() const;
    QString subtitle() const;
    bool canChoose() const;

signals:
    void changed();

private:
    AccountEmailsState::ProjectRow row() const;

    QPointer<AccountEmailsNotifier> m_emails;
    QString m_projectId;
};

} // namespace tovrin

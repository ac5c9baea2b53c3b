#pragma once

#include "features/teams/activity/activity_notifier.h"

#include <QPointer>
#include <QQmlParserStatus>

namespace tovrin {

// The activity page's and sheet's state object: the project's notifier, loaded again after the
// first frame of every opening.
class ActivityViewState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY notifierChanged)
    Q_PROPERTY(tovrin::ActivityNotifier *notifier READ notifier NOTIFY notifierChanged)
public:
    explicit ActivityViewState(QObject *parent = nullptr) : QObject(parent) {}
    void classBegin() override {}
    void componentComplete() override;

    const QString &projectId() const { return m_projectId; }
    void setProjectId(const QString &projectId);
    ActivityNotifier *notifier() const { return m_notifier; }

signals:
    void notifierChanged();

private:
    void attach();

    QString m_projectId;
    QPointer<ActivityNotifier> m_notifier;
    bool m_complete = false;
};

} // namespace tovrin

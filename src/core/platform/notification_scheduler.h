#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

namespace tovrin {

// One desktop notification to show at a moment.
struct PlannedNotification {
    int id = 0;
    QString title;
    QString body;
    QDateTime at;
    // Handed back unchanged when the user clicks the notification.
    QString payload;
};

// Shows notifications at their moments while the program runs: the desktop has no scheduled
// notifications of its own.
class NotificationScheduler : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Reaches the desktop's notification service; throws std::runtime_error when there is none.
    virtual void initialize(const QString &appName) = 0;
    // False, and nothing kept, when the moment is not in the future.
    virtual bool schedule(const PlannedNotification &notification) = 0;
    virtual void cancelAll() = 0;
    // Notifications waiting for their moment.
    virtual int pendingCount() const = 0;

Q_SIGNALS:
    // The user clicked a shown notification; each click is reported once.
    void activated(const QString &payload);
    // A notification was shown.
    void fired(int id);
    // A new day began, the time zone changed or the machine woke: planned moments may be stale.
    void clockChanged();
};

} // namespace tovrin

/*
 * Stands in for the system's notifications and its log in tests. A planned notification is held in
 * a map by id until it is cancelled, and the clock it is checked against can be replaced by the
 * test. Log lines go into two lists for as long as the capturing object lives.
 */
#pragma once

#include "core/platform/notification_scheduler.h"
#include "core/utils/app_logger.h"

#include <QMap>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace tovrin::test {

// Keeps what would be shown, at a clock of its own.
class FakeScheduler : public NotificationScheduler {
public:
    void initialize(const QString &appName) override {
        // Counted before the throw, so a failed attempt shows up as well.
        ++initializations;
        if (missing)
            throw std::runtime_error("no notification service on the session bus");
        this->appName = appName;
    }
    bool schedule(const PlannedNotification &n) override {
        // A notification due exactly at the clock's moment is refused like a past one.
        if (!(n.at > clock()))
            return false;
        pending.insert(n.id, n);
        return true;
    }
    void cancelAll() override {
        ++cancellations;
        pending.clear();
    }
    int pendingCount() const override { return int(pending.size()); }

    using NotificationScheduler::activated;

    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    QMap<int, PlannedNotification> pending;
    QString appName;
    bool missing = false;
    int initializations = 0;
    int cancellations = 0;
};

// Collects log lines while it lives.
class LogCapture {
public:
    LogCapture() {
        AppLogger::setListener([this](AppLogger::Level level, const QString &m) {
            (level == AppLogger::Level::Warning ? warnings : infos).append(m);
        });
    }
    // The listener holds this object's address, so it must be gone before the lists are.
    ~LogCapture() { AppLogger::setListener({}); }
    QStringList infos;
    QStringList warnings;
};

} // namespace tovrin::test

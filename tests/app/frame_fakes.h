/*
 * Fakes for sync status, toasts and reminders that record the calls they get and let a test choose
 * the outcome. Given the same string list, the sync and reminder fakes append to it in turn, so
 * one log shows the order of calls across them. Failures are thrown inside coroutines, so they
 * reach the caller when it awaits the task, not at the call.
 */
#pragma once

#include "core/sync/sync_status_notifier.h"
#include "features/planner/planner_providers.h"
#include "core/utils/toast_sink.h"

#include <QStringList>
#include <qcoro/qcorotimer.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tovrin::test {

// A sync status whose cycles the test scripts: each cycle ends with `nextAnswer` and leaves
// `nextMessage` in the status.
class FakeSyncStatus : public SyncStatusNotifier {
public:
    explicit FakeSyncStatus(SyncActivity activity = SyncActivity::Idle, std::shared_ptr<QStringList> log = {})
        : m_log(std::move(log)) {
        set(activity);
    }

    // Leaving out `message` clears the previous one, so entering Syncing drops the last cycle's
    // text.
    void set(SyncActivity activity, std::optional<QString> message = std::nullopt) {
        SyncStatusState s = state();
        s.activity = activity;
        s.message = std::move(message);
        setState(s);
    }

    // Counts the call in `asked` even when it is refused; `cycles` grows only when a cycle starts.
    // Two overlapping calls give asked 2, cycles 1, and the second returns false.
    QCoro::Task<bool> syncNow() override {
        ++asked;
        if (activity() == SyncActivity::Syncing || activity() == SyncActivity::LocalOnly)
            co_return false;
        ++cycles;
        set(SyncActivity::Syncing);
        QTimer timer;
        timer.start(1);
        // Suspends so that Syncing can be observed; `nextAnswer` and `nextMessage` are read only
        // afterwards, so a test may still change them mid-cycle.
        co_await timer;
        set(nextAnswer ? SyncActivity::Idle : SyncActivity::Waiting, nextMessage);
        co_return nextAnswer;
    }

    QCoro::Task<> onSessionChanged() override {
        if (m_log)
            m_log->append("sync status");
        co_return;
    }

    int asked = 0;
    int cycles = 0;
    bool nextAnswer = true;
    std::optional<QString> nextMessage;

private:
    std::shared_ptr<QStringList> m_log;
};

class RecordingToasts : public ToastSink {
public:
    void showSuccess(const QString &m) override { shown.emplace_back(Kind::Success, m); }
    void showInfo(const QString &m) override { shown.emplace_back(Kind::Info, m); }
    void showError(const QString &m) override { shown.emplace_back(Kind::Error, m); }
    std::vector<std::pair<Kind, QString>> shown;
};

class FakeReminderService : public ReminderService {
public:
    // `log` must not be null: unlike FakeSyncStatus, the methods append without checking.
    FakeReminderService(std::shared_ptr<QStringList> log, bool failInit) : m_log(std::move(log)), m_failInit(failInit) {}
    QCoro::Task<> init() override {
        m_log->append("reminder init");
        if (m_failInit)
            throw std::runtime_error("no notification service");
        co_return;
    }
    void setOnNotificationTap(NotificationTapHandler handler) override {
        m_log->append("tap handler");
        // The base class still receives the handler; only the log entry is added.
        ReminderService::setOnNotificationTap(std::move(handler));
    }

private:
    std::shared_ptr<QStringList> m_log;
    bool m_failInit;
};

class FakeReminderSync : public ReminderSyncNotifier {
public:
    explicit FakeReminderSync(std::shared_ptr<QStringList> log) : m_log(std::move(log)) {}
    QCoro::Task<> syncNow() override {
        m_log->append("reminder sync");
        co_return;
    }
    // `failPermission` wins over `grantPermission`, and the request is logged either way.
    QCoro::Task<bool> requestPermissionsAndSync() override {
        m_log->append("reminder permission");
        if (failPermission)
            throw std::runtime_error("no notification service");
        co_return grantPermission;
    }

    bool grantPermission = false;
    bool failPermission = false;

private:
    std::shared_ptr<QStringList> m_log;
};

} // namespace tovrin::test

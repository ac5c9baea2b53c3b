/*
 * Shows the project page of p1 over a test database, with sync, reminders and toasts replaced by
 * objects that record calls, and with the page's timers run by a clock that the test moves.
 * SetUp() prepares the provider container and the router, but no page. load() creates the page and
 * sets pageTree, so it has to come before anything that looks up items or uses the page's state.
 */
#pragma once

#include "core/db/app_database.h"
#include "core/providers/qml_container.h"
#include "core/router/router.h"
#include "core/sync/sync_status_notifier.h"
#include "features/planner/planner_providers.h"
#include "core/utils/toast_sink.h"
#include "features/projects/project_providers.h"
#include "features/tasks/presentation/project_detail_screen_state.h"
#include "features/tasks/presentation/task_tree_providers.h"
#include "features/tasks/task_providers.h"
#include "support/qml_harness.h"
#include "task_tree_fixture.h"

#include <QQmlProperty>

#include <map>

namespace tovrin::test {

// Time that moves only when the test says so; the page's one-shot timers run on it.
class ManualClock {
public:
    // Holds one pending action at most. Destroying the timer cancels it, so the clock cannot call
    // into an owner that is gone; in turn, the clock must outlive the timer.
    class Timer final : public RevealTimer {
    public:
        explicit Timer(ManualClock &clock) : m_clock(clock) {}
        ~Timer() override { stop(); }
        void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override {
            // Without this, an earlier action would stay in the clock under an id that nobody
            // holds any more, and would still fire.
            stop();
            m_id = m_clock.schedule(m_clock.now + delay.count(), std::move(onTimeout));
        }
        void stop() override {
            // The id stays set after the timer has fired; erasing a key that is no longer in the
            // map does nothing.
            if (m_id)
                m_clock.m_due.erase(m_id);
            m_id = 0;
        }

    private:
        ManualClock &m_clock;
        quint64 m_id = 0;
    };

    // Fires every timer that falls due, in order, up to now + ms.
    void advance(qint64 ms) {
        const qint64 end = now + ms;
        for (;;) {
            // The map is ordered by id, so the earliest due time has to be searched for. On a tie
            // the first entry wins, which is the timer scheduled first.
            auto next = std::min_element(m_due.begin(), m_due.end(),
                                         [](const auto &a, const auto &b) { return a.second.first < b.second.first; });
            if (next == m_due.end() || next->second.first > end)
                break;
            // Set before the action runs, so a timer restarted by its own action counts from its
            // due time: with a delay of 30000, advance(60000) from 0 fires it at 30000 and at
            // 60000.
            now = next->second.first;
            // The action is moved out and its entry erased before the call, because the action may
            // start or stop timers and so change the map.
            auto action = std::move(next->second.second);
            m_due.erase(next);
            action();
        }
        now = end;
    }

    qint64 now = 0;

private:
    quint64 schedule(qint64 at, std::function<void()> action) {
        // Ids begin at 1, which leaves 0 free to mean that a timer has nothing pending.
        m_due.emplace(++m_nextId, std::make_pair(at, std::move(action)));
        return m_nextId;
    }
    // Maps a timer's id to its due time and action.
    std::map<quint64, std::pair<qint64, std::function<void()>>> m_due;
    quint64 m_nextId = 0;
};

// Notifications allowed, as on a desktop with a notification service; counts the requests.
class GrantingReminders final : public ReminderSyncNotifier {
public:
    QCoro::Task<bool> requestPermissionsAndSync() override {
        ++requests;
        co_return true;
    }
    int requests = 0;
};

// Reports success without syncing; the counts tell a test whether, and how often, each call was
// made.
class CountingSync final : public SyncStatusNotifier {
public:
    QCoro::Task<bool> syncNow() override {
        ++syncs;
        co_return true;
    }
    QCoro::Task<bool> flushPendingOnExit() override {
        ++flushes;
        co_return true;
    }
    int syncs = 0;
    int flushes = 0;
};

class ScreenToasts final : public ToastSink {
public:
    void showError(const QString &m) override { errors.append(m); }
    QStringList errors;
};

// The project page of p1 on a real database, pushed on a router, with time in the test's hands.
class TaskScreenFixture : public TaskTreeFixture {
public:
    void SetUp() override {
        TaskTreeFixture::SetUp();
        // The timers made here refer to the fixture's own clock, so a test moves the page's time
        // through clock.
        auto factory = std::make_shared<TaskScreenTimerFactory>(
            [this] { return std::make_unique<ManualClock::Timer>(clock); });
        std::vector<ProviderOverride> overrides{
            ProviderOverride::of(appDatabaseProvider, db),
            ProviderOverride::of(taskServiceProvider, service),
            ProviderOverride::of(taskViewPreferencesServiceProvider,
                                 std::make_shared<TaskViewPreferencesService>(preferences)),
            ProviderOverride::of(projectRolesSnapshotProvider, roles),
            ProviderOverride::of(toastSinkProvider, toastSink()),
            ProviderOverride::of(syncStatusProvider, std::static_pointer_cast<SyncStatusNotifier>(sync)),
            ProviderOverride::of(taskScreenTimerFactoryProvider, factory),
            ProviderOverride::of(reminderSyncProvider, std::static_pointer_cast<ReminderSyncNotifier>(reminders)),
        };
        // Called from SetUp() and not from a constructor, so the version of a derived fixture is
        // the one that runs.
        for (ProviderOverride &extra : extraOverrides())
            overrides.push_back(std::move(extra));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        router = std::make_unique<Router>(QStringLiteral("/projects"));
        // The page is pushed on top of the start route, which leaves a route beneath it to go back
        // to.
        router->pushNamed(QStringLiteral("project-detail"), QMap<QString, QString>{{"id", "p1"}});
    }
    void TearDown() override {
        // The page goes first, while the database and services it uses still exist.
        ui.reset();
        TaskTreeFixture::TearDown();
    }

    // What a fixture built on this one adds to the container, and where its toasts go.
    virtual std::vector<ProviderOverride> extraOverrides() { return {}; }
    virtual std::shared_ptr<ToastSink> toastSink() { return toasts; }

    // Returns false if the QML does not load or a wait runs out. It may be called again, for
    // another size or theme: the page is new, while container and router stay the same.
    bool load(QSize size = {900, 700}, bool dark = false) {
        ui = std::make_unique<QmlHarness>();
        installContainer(ui->engine(), &ui->engine(), *container);
        if (!ui->load(QUrl("qrc:/Tovrin/Tasks/qml/ProjectDetailScreen.qml"),
                      {{"projectId", "p1"}, {"router", QVariant::fromValue(router.get())}}, size))
            return false;
        ui->setDarkTheme(dark);
        pageTree = &container->read(taskTreeNotifierProvider, QStringLiteral("p1"));
        // The page is looked at once it shows what was read, not when the tree alone is in.
        return ui->waitFor([&] { return pageTree->loaded() && !pageTree->busy(); }) && ui->waitForScreen();
    }

    QQuickItem *item(const QString &name) const { return ui->find(name); }
    QQuickItem *rowOf(const QString &taskId) const { return item("task-row-surface-" + taskId); }
    // Values are compared as text, so a boolean property reads "true" or "false".
    QString prop(const QString &name, const char *property) const {
        return QQmlProperty::read(item(name), property).toString();
    }
    qint64 countOf(const QString &sql, const QList<db::SqlValue> &args = {}) { return count(*db, sql, args); }
    QString titleOf(const QString &id) {
        const db::SqlValue value = scalar(*db, QStringLiteral("SELECT title FROM tasks WHERE id = ?"), {id});
        // A value that is not text gives an empty string.
        const QString *title = std::get_if<QString>(&value);
        return title ? *title : QString();
    }
    // Seeds n top-level tasks through the service and waits for the page to list them.
    QStringList seed(int n) {
        QStringList ids;
        for (int i = 0; i < n; ++i)
            ids.append(await(service->create(std::nullopt, "p1", std::nullopt, QStringLiteral("Task %1").arg(i + 1)))->id());
        return ids;
    }
    QQuickItem *list() const { return item("project-task-list"); }

    // Declared before the container and the page, and therefore destroyed after them: timers that
    // they still hold call back into the clock when they stop.
    ManualClock clock;
    std::shared_ptr<CountingSync> sync = std::make_shared<CountingSync>();
    std::shared_ptr<GrantingReminders> reminders = std::make_shared<GrantingReminders>();
    std::shared_ptr<ScreenToasts> toasts = std::make_shared<ScreenToasts>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<Router> router;
    std::unique_ptr<QmlHarness> ui;
    // Points into the container, which owns the notifier; it is null until load() has got as far
    // as reading it.
    TaskTreeNotifier *pageTree = nullptr;
};

} // namespace tovrin::test

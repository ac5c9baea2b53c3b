/*
 * Builds the world the dashboard tests run in: a provider container whose state holders read one
 * real database, with a settable clock and with stubs for sync, sharing and link launching. SetUp
 * opens the database first and then builds the container over it, so the helpers that add rows
 * work only after SetUp has run. Most helpers write SQL rows directly, with times as epoch
 * seconds, while the repository helpers go through the repository that the container hands out.
 * The factories, the ticker and the helpers share `now`, so a row stamped relative to it and a
 * notifier asking for the time agree on what "this week" means.
 */
#pragma once

#include "core/db/app_db_fixture.h"
#include "core/platform/share_sheet.h"
#include "core/platform/url_launcher.h"
#include "core/providers/qml_container.h"
#include "core/router/router.h"
#include "core/sync/sync_status_notifier.h"
#include "core/theme/app_fonts.h"
#include "core/utils/toasts.h"
#include "core/utils/wall_clock_ticker.h"
#include "features/account/presentation/sync_status_view.h"
#include "features/dashboard/presentation/dashboard_state.h"
#include "features/dashboard/presentation/dashboard_week_notifier.h"
#include "features/focus/focus_providers.h"
#include "features/focus/presentation/focus_notifier.h"
#include "features/focus/presentation/weekly_review_notifier.h"
#include "features/projects/presentation/projects_notifier.h"
#include "features/projects/project_providers.h"
#include "features/repos/repos_providers.h"
#include "features/settings/presentation/settings_notifier.h"
#include "features/tasks/task_providers.h"
#include "support/database_quiet.h"
#include "support/qml_harness.h"

#include <QQmlProperty>

#include <memory>

namespace tovrin::test {

// Rows go straight into a real database; the state holders Home reads run on it with their clock
// standing at `now`, a Wednesday, so "this week" is Apr 27 – May 3, 2026. The wall-clock ticker
// looks at `now` only when the test calls `ticker->check()`.
class DashboardFixture : public db::test::AppDbFixture {
public:
    void SetUp() override {
        AppDbFixture::SetUp();
        // The container and the tests share this database, so ownership moves from the opener's
        // handle into a shared pointer. It must be set before the container below takes its copy.
        db = std::shared_ptr<db::AppDatabase>(open().release());
        // The lambda holds `this`, not a copy of the time, so a test that assigns a new `now`
        // moves the clock of each notifier built below.
        const auto clock = [this] { return now; };
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            ProviderOverride::of(appDatabaseProvider, db),
            ProviderOverride::of(wallClockTickerProvider, ticker),
            reposDashboardCardWiring(),
            ProviderOverride::of<SyncStatusNotifier>(syncStatusProvider, sync),
            ProviderOverride::with(syncStatusViewProvider,
                                   [this](ProviderContainer &) { return std::make_shared<SyncStatusView>(sync, nullptr); }),
            ProviderOverride::with(projectsNotifierProvider, [clock](ProviderContainer &c) {
                // The services come from the same container, so the notifier and whatever else
                // reads those providers share them.
                auto notifier = std::make_shared<ProjectsNotifier>(c.get(projectServiceProvider), c.get(taskServiceProvider),
                                                                   c.get(focusServiceProvider), nullptr,
                                                                   ProjectsNotifier::WriteRefusal{}, clock);
                // The notifier is handed over already built, because the factory makes the build()
                // call itself.
                notifier->build();
                return notifier;
            }),
            ProviderOverride::with(weeklyReviewNotifierProvider, [clock](ProviderContainer &c) { return review(c, clock); }),
            ProviderOverride::with(dashboardWeeklyReviewProvider, [clock](ProviderContainer &c) {
                auto notifier = std::make_shared<DashboardWeekNotifier>(
                    c.get(projectServiceProvider), c.get(timeBlockRepositoryProvider), c.get(focusServiceProvider),
                    c.get(taskServiceProvider), clock);
                // Following the shared ticker ties this notifier to the `ticker` member, so a test
                // can change `now`, call check() and reach it. The focus notifier below is tied to
                // the same ticker.
                notifier->follow(*c.get(wallClockTickerProvider));
                return notifier;
            }),
            ProviderOverride::with(focusNotifierProvider, [clock](ProviderContainer &c) {
                auto notifier = std::make_shared<FocusNotifier>(c.get(focusServiceProvider), c.get(projectServiceProvider),
                                                                c.get(taskServiceProvider), clock,
                                                                std::chrono::milliseconds(10));
                notifier->follow(*c.get(wallClockTickerProvider));
                return notifier;
            }),
            ProviderOverride::with(settingsNotifierProvider, [this](ProviderContainer &) {
                SettingsNotifier::Dependencies deps;
                deps.shareSheet = std::make_shared<NoShareSheet>();
                deps.launcher = std::make_shared<NoLauncher>();
                // The toasts object is a member of the fixture, so the shared pointer gets a
                // deleter that does nothing. With the default deleter the last owner would call
                // delete on a member.
                deps.toasts = std::shared_ptr<Toasts>(&toasts, [](Toasts *) {});
                deps.website = QStringLiteral("https://tovrin.app");
                return std::make_shared<SettingsNotifier>(std::move(deps));
            })});
    }

    // Kept apart from SetUp so that a caller can build a second review notifier on the same
    // services with a clock of its own. Unlike the dashboard week notifier, the result is not
    // attached to the ticker.
    static std::shared_ptr<WeeklyReviewNotifier> review(ProviderContainer &c, WeeklyReviewNotifier::Clock clock) {
        return std::make_shared<WeeklyReviewNotifier>(c.get(projectServiceProvider), c.get(taskServiceProvider),
                                                      c.get(timeBlockRepositoryProvider), c.get(focusServiceProvider),
                                                      std::move(clock));
    }

    // The time columns written below hold whole seconds since the epoch, so each date passes
    // through here before it is bound.
    static qint64 secs(const QDateTime &at) { return at.toSecsSinceEpoch(); }
    // Dates are in 2026 and in the machine's local time zone, like `now`. For example, at(4, 28,
    // 13) is April 28 at 13:00.
    static QDateTime at(int month, int day, int hour = 0, int minute = 0) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute));
    }

    void addProject(const QString &id, const QString &name, const QString &status = QStringLiteral("active"),
                    qint64 sortOrder = 0) {
        // The key is "K" plus at most five characters of the upper-cased id, so "p1" becomes
        // "KP1". The colour is computed in 64 bits because the base value does not fit a signed
        // 32-bit int, and each step of the sort order shifts it so that neighbouring projects
        // differ.
        exec(*db,
             QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, sort_order, created_at, updated_at) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {id, QStringLiteral("K") + id.toUpper().left(5), name, qint64(0xFF2563EB) + sortOrder * 0x1F3311, status,
              sortOrder, secs(at(4, 1)), secs(at(4, 1))});
    }
    void addTask(const QString &id, const QString &projectId, int number, bool done = false,
                 std::optional<QDateTime> completedAt = std::nullopt) {
        // The status follows `done` alone. A done task without a completion time gets April 1,
        // which lies before this week and so keeps it out of the week's finished work; an open
        // task without one gets NULL.
        exec(*db,
             QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, depth, "
                            "sort_order, created_at, updated_at, completed_at) VALUES (?, ?, ?, 'abc', ?, ?, 'none', '/', "
                            "0, ?, ?, ?, ?)"),
             {id, projectId, qint64(number), QStringLiteral("Task ") + id, done ? QStringLiteral("done") : QStringLiteral("todo"),
              qint64(number), secs(at(4, 1)), secs(at(4, 1)),
              completedAt ? db::SqlValue(secs(*completedAt)) : (done ? db::SqlValue(secs(at(4, 1))) : db::SqlValue())});
    }
    void finishTask(const QString &id) {
        // Completion is stamped with `now`, so the task counts as finished in whichever week the
        // clock stands in at the time of the call.
        exec(*db, QStringLiteral("UPDATE tasks SET status = 'done', completed_at = ?, updated_at = ? WHERE id = ?"),
             {secs(now), secs(now), id});
    }
    void addSession(const QString &id, const QString &projectId, const QDateTime &start,
                    std::optional<QDateTime> end) {
        // A missing end is stored as NULL, which is how a session that is still running looks to
        // the readers.
        exec(*db, QStringLiteral("INSERT INTO work_sessions (id, project_id, started_at, ended_at) VALUES (?, ?, ?, ?)"),
             {id, projectId, secs(start), end ? db::SqlValue(secs(*end)) : db::SqlValue()});
    }
    void stopSession(const QString &id, const QDateTime &end) {
        exec(*db, QStringLiteral("UPDATE work_sessions SET ended_at = ? WHERE id = ?"), {secs(end), id});
    }
    // A block on one weekday of this week (1 = Monday), from `startMinute` to `endMinute`.
    void addBlock(const QString &id, const QString &projectId, int weekday, int startMinute, int endMinute) {
        // The mask has one bit per weekday with Monday lowest, so weekday 3 gives 1 << 2 = 4. The
        // start and end dates confine the block to April 27 to May 3, so it adds to this week's
        // plan once.
        exec(*db,
             QStringLiteral("INSERT INTO time_blocks (id, project_id, start_minute, end_minute, weekday_mask, starts_on, "
                            "ends_on, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {id, projectId, qint64(startMinute), qint64(endMinute), qint64(1) << (weekday - 1), secs(at(4, 27)),
              secs(at(5, 3)), secs(at(4, 1)), secs(at(4, 1))});
    }
    void addVersion(const QString &id, const QString &projectId, const QString &name,
                    std::optional<QDateTime> target, std::optional<QDateTime> released, const QDateTime &updated) {
        // A version without `released` is still ahead, and one without `target` has no planned
        // date; both are stored as NULL. `updated` also serves as the creation time.
        exec(*db,
             QStringLiteral("INSERT INTO versions (id, project_id, name, target_date, released_at, sort_order, "
                            "created_at, updated_at) VALUES (?, ?, ?, ?, ?, 0, ?, ?)"),
             {id, projectId, name, target ? db::SqlValue(secs(*target)) : db::SqlValue(),
              released ? db::SqlValue(secs(*released)) : db::SqlValue(), secs(updated), secs(updated)});
    }

    // A repository linked as the Repos tab links it, `minutesAgo` before `now`.
    void linkRepository(const QString &id, const QString &name, RepoConnectionStatus status, int minutesAgo) {
        // A smaller `minutesAgo` gives a newer connection. The same moment fills both timestamps,
        // so tests can choose which repository counts as the latest.
        const QDateTime when = now.addSecs(-60 * minutesAgo);
        // waitFor runs the event loop until the write has finished, so the row is stored when the
        // helper returns. Streams may deliver other changes in the meantime.
        QCoro::waitFor(container->get(repoConnectionRepositoryProvider)
                           ->upsert(RepoConnection{id, QStringLiteral("octo"), name, QStringLiteral("main"), std::nullopt,
                                                   status, QStringLiteral("p1"), std::nullopt, std::nullopt, std::nullopt,
                                                   when, when}));
    }
    void addCommitLink(const QString &connectionId, const QString &taskId, const QString &sha, const QString &message,
                       int minutesAgo) {
        CommitLink link;
        // The id is derived from connection, commit and task, so the same commit can be linked to
        // several tasks without the ids clashing.
        link.id = CommitLink::idFor(connectionId, sha, taskId);
        link.repoConnectionId = connectionId;
        link.taskId = taskId;
        link.sha = sha;
        // The key is fixed whatever `taskId` says. It matches task number 1 of project "p1", whose
        // key addProject makes "KP1".
        link.taskKey = QStringLiteral("KP1-1");
        link.action = CommitAction::close;
        link.message = message;
        // The age applies to when the commit was authored; the link itself counts as created at
        // `now`.
        link.authoredAt = now.addSecs(-60 * minutesAgo);
        link.createdAt = now;
        QCoro::waitFor(container->get(repoConnectionRepositoryProvider)->saveLinks({link}));
    }

    // Spins the event loop until the streams have brought what `condition` waits for.
    static bool until(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, kHangLimitMs); }

    // A sync status the test sets: signed out, or a cycle running at a stage.
    class ScriptedSync : public SyncStatusNotifier {
    public:
        void syncing(const QString &stage, double fraction) {
            SyncStatusState s;
            s.activity = SyncActivity::Syncing;
            s.email = QStringLiteral("ada@example.com");
            s.syncingStage = stage;
            s.progressFraction = fraction;
            // The conversion cuts off rather than rounds: 0.42 gives 42, but 0.29 gives 28 because
            // the product lands just under 29.
            s.progressPercent = int(fraction * 100);
            setState(s);
        }
        void idle() { setState(SyncStatusState{}); }
    };

    // Answers at once without opening a system dialog: sharing files reports false, sharing text
    // reports true.
    class NoShareSheet : public ShareSheet {
    public:
        QCoro::Task<bool> shareFiles(QList<SharedFile>, QString, std::optional<QRectF>) override { co_return false; }
        QCoro::Task<bool> shareText(QString, QString, std::optional<QRectF>) override { co_return true; }
    };
    // Reports success without handing the link to the system, so no browser opens during a test.
    class NoLauncher : public UrlLauncher {
    public:
        QCoro::Task<bool> launch(const QUrl &, LaunchMode) override { co_return true; }
    };

    std::shared_ptr<db::AppDatabase> db;
    std::shared_ptr<ScriptedSync> sync = std::make_shared<ScriptedSync>();
    // Declared before the ticker, whose callback reads it. At 15:00 on Wednesday, the sessions
    // that tests place earlier in the day already lie in the past.
    QDateTime now = at(4, 29, 15, 0);
    std::shared_ptr<WallClockTicker> ticker = std::make_shared<WallClockTicker>([this] { return now; }, 0);
    Toasts toasts{nullptr};
    // Declared last and therefore destroyed first, while the database, ticker and toasts that its
    // notifiers refer to still exist.
    std::unique_ptr<ProviderContainer> container;
};

} // namespace tovrin::test

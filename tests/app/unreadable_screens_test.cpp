#include "app/app_fixture.h"
#include "core/db/app_database.h"
#include "core/utils/toasts.h"

#include <gtest/gtest.h>

#include <QQmlProperty>

using tovrin::test::AppFixture;

namespace {

// A screen of the program, a source it reads that cannot be read (every read of that table's
// rows fails), what it shows then and what it must not show.
struct UnreadableScreen {
    const char *location;
    const char *table;
    // The error with "Try again".
    const char *error;
    // Empty states and figures that would pass the failure off as "nothing there".
    std::vector<const char *> hidden;
    // What the screen shows once the source reads again.
    const char *content;
};

void PrintTo(const UnreadableScreen &s, std::ostream *os) { *os << s.location << " " << s.table; }

class UnreadableScreens : public ::testing::TestWithParam<UnreadableScreen> {
protected:
    void write(const QString &sql, const QString &table = {}) {
        std::shared_ptr<tovrin::db::AppDatabase> db = f.scope->container().get(tovrin::appDatabaseProvider);
        QSet<QString> changed;
        if (!table.isEmpty())
            changed.insert(table);
        tovrin::test::await(db->write([sql](tovrin::db::Connection &c) { c.execute(sql); }, changed));
    }
    bool shows(const char *name) { return f.shows(QString::fromLatin1(name)); }
    // The error's "Try again": the kit's full-size error or its compact one inside a card.
    QQuickItem *retryOf(const char *error) {
        QQuickItem *item = f.find(QString::fromLatin1(error));
        if (!item)
            return nullptr;
        if (QQuickItem *full = item->findChild<QQuickItem *>(QStringLiteral("empty-state-action")); full && full->isVisible())
            return full;
        return item->findChild<QQuickItem *>(QStringLiteral("load-state-retry"));
    }

    AppFixture f;
};

// Every screen given a source that cannot be read says so with "Try again" instead of its empty
// state, zeros or a spinner without end; Try again with the source healed shows the content.
TEST_P(UnreadableScreens, SayTheirSourceCouldNotBeReadAndTryAgainShowsTheContent) {
    const UnreadableScreen &screen = GetParam();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QString &sql : {
             QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                            "VALUES ('p1', 'TOV', 'Tovrin Desktop', 1, 'active', 0, 0)"),
             QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, depth, "
                            "sort_order, created_at, updated_at) "
                            "VALUES ('t1', 'p1', 1, 'abc', 'Export the week', 'todo', 'none', '/', 0, 0, 0, 0)"),
             QStringLiteral("INSERT INTO versions (id, project_id, name, sort_order, created_at, updated_at) "
                            "VALUES ('v1', 'p1', '1.0', 0, 0, 0)"),
             QStringLiteral("INSERT INTO time_blocks (id, project_id, start_minute, end_minute, weekday_mask, starts_on, "
                            "created_at, updated_at) VALUES ('b1', 'p1', 540, 600, 127, %1, 0, 0)")
                 .arg(now - 14 * 86400),
             // Ending now, so that today's and this week's reads meet it whatever the time of day.
             QStringLiteral("INSERT INTO work_sessions (id, project_id, started_at, ended_at) VALUES ('s1', 'p1', %1, %2)")
                 .arg(now - 120)
                 .arg(now),
         })
        write(sql);
    const QString table = QString::fromLatin1(screen.table);
    write(QStringLiteral("ALTER TABLE %1 ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL").arg(table),
          table);
    // Every toast, whichever way it is raised.
    std::shared_ptr<tovrin::Toasts> shownToasts = f.scope->container().get(tovrin::toastsProvider);
    QStringList toasted;
    QObject::connect(shownToasts.get(), &tovrin::Toasts::toastChanged, shownToasts.get(),
                     [&] { toasted << shownToasts->message(); });
    // The first reads of the screen's state holders fail: the program starts on the broken file.
    ASSERT_TRUE(f.load({1280, 900}));
    f.router()->go(QString::fromLatin1(screen.location));
    ASSERT_TRUE(f.ui.waitFor([&] { return shows(screen.error); })) << screen.error;
    f.ui.settle(200);
    for (const char *name : screen.hidden)
        EXPECT_FALSE(shows(name)) << name;
    EXPECT_FALSE(shows(screen.content));
    for (const auto &[kind, text] : f.toasts->shown)
        toasted << text;
    for (const QString &text : std::as_const(toasted))
        EXPECT_FALSE(text.contains(QStringLiteral("overflow"))) << "the database's own text is no sentence";
    QQuickItem *retry = retryOf(screen.error);
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isVisible());
    EXPECT_EQ(QQmlProperty::read(retry, "label").toString(), "Try again");

    write(QStringLiteral("ALTER TABLE %1 DROP COLUMN unreadable").arg(table));
    f.ui.click(retry);
    ASSERT_TRUE(f.ui.waitFor([&] { return shows(screen.content); })) << screen.content;
    EXPECT_FALSE(shows(screen.error));
}

INSTANTIATE_TEST_SUITE_P(
    EveryScreen, UnreadableScreens,
    ::testing::Values(
        UnreadableScreen{"/", "projects", "dashboard-active-load", {"dashboard-active-empty"}, "dashboard-project-row-p1"},
        UnreadableScreen{"/", "time_blocks", "dashboard-week-load", {"dashboard-planned", "dashboard-chart-empty"},
                         "dashboard-planned"},
        UnreadableScreen{"/", "work_sessions", "dashboard-focus-load", {"dashboard-focus-line"}, "dashboard-focus-line"},
        UnreadableScreen{"/", "versions", "dashboard-release-load", {"dashboard-release-title"}, "dashboard-release-title"},
        UnreadableScreen{"/projects", "projects", "projects-error", {"projects-empty"}, "project-card-p1"},
        UnreadableScreen{"/planner", "time_blocks", "planner-error", {"planner-empty"}, "planner-occurrence-0"},
        UnreadableScreen{"/planner", "projects", "planner-error", {"planner-empty", "planner-occurrences"},
                         "planner-occurrence-0"},
        UnreadableScreen{"/focus", "projects", "focus-error", {"focus-empty"}, "focus-start-stop"},
        UnreadableScreen{"/weekly-review", "time_blocks", "review-error", {"review-empty", "review-list"}, "review-list"},
        UnreadableScreen{"/project/p1", "tasks", "project-tasks-error", {"project-task-summary"}, "project-task-summary"},
        UnreadableScreen{"/project-settings/p1", "projects", "project-settings-load", {"project-settings-missing"},
                         "project-settings-list"},
        UnreadableScreen{"/project-versions/p1", "versions", "versions-load", {"versions-empty"}, "version-card-v1"}),
    [](const ::testing::TestParamInfo<UnreadableScreen> &info) {
        QString name = QString::fromLatin1(info.param.location) + QLatin1Char('_') + QLatin1String(info.param.table);
        for (QChar &c : name)
            if (!c.isLetterOrNumber())
                c = u'_';
        return name.toStdString();
    });

} // namespace

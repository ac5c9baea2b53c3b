#include "app/app_fixture.h"
#include "core/db/app_database.h"
#include "core/db/tables/all_tables.h"
#include "core/router/router.h"
#include "core/utils/toasts.h"
#include "features/account/account_providers.h"
#include "features/projects/presentation/projects_notifier.h"
#include "features/scopes/domain/scope_service.h"
#include "features/tasks/domain/task_service.h"
#include "stand_in_account.h"
#include "support/database_quiet.h"
#include "support/standin/standin_bridge.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QQmlProperty>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>


using tovrin::test::AppFixture;
using tovrin::test::await;

namespace {

// A page no route names: it reads nothing, so a start there reads only what every start reads.
const QString kNowhere = QStringLiteral("/nowhere");

// The program on one project with a task of every kind of detail, started on a page that reads
// nothing, with every statement the database runs recorded. `signedIn`: signed in to an account
// of the stand-in with everything synced, and with the sync status the program builds; the
// project is also linked to a repository with a commit that names its task.
bool stillLoading(QQuickItem *in);
QList<QQuickItem *> failedLoadStates(QQuickItem *in);

struct Program {
    explicit Program(bool signedIn = false)
        : account(signedIn ? std::make_unique<tovrin::test::StandInAccount>() : nullptr),
          f(true, tovrin::SyncActivity::LocalOnly, false, overridesFor(account.get())) {
        db = f.scope->container().get(tovrin::appDatabaseProvider);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (const QString &sql : {
                 QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                                "VALUES ('p1', 'TOV', 'Tovrin Desktop', 4280391411, 'active', 0, 0)"),
                 QStringLiteral("INSERT INTO project_scopes (id, project_id, name, created_at, updated_at) "
                                "VALUES ('sc1', 'p1', 'Launch', 0, 0)"),
                 QStringLiteral("INSERT INTO scope_phases (id, scope_id, name, created_at, updated_at) "
                                "VALUES ('ph1', 'sc1', 'Design', 0, 0)"),
                 QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, depth, "
                                "sort_order, scope_phase_id, created_at, updated_at) "
                                "VALUES ('t1', 'p1', 1, 'abc', 'Export the week', 'todo', 'none', '/', 0, 0, 'ph1', 0, 0)"),
                 QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, depth, "
                                "sort_order, completed_at, created_at, updated_at) "
                                "VALUES ('t2', 'p1', 2, 'def', 'Draw the icon', 'done', 'none', '/', 0, 1, %1, 0, 0)")
                     .arg(now - 60),
                 QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('c1', 't1', 'Check the totals', 0)"),
                 QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, created_at) "
                                "VALUES ('l1', 'p1', 'design', 4280391411, 0)"),
                 QStringLiteral("INSERT INTO task_labels (task_id, label_id) VALUES ('t1', 'l1')"),
                 QStringLiteral("INSERT INTO project_tags (project_id, name) VALUES ('p1', 'solo')"),
                 QStringLiteral("INSERT INTO versions (id, project_id, name, sort_order, created_at, updated_at) "
                                "VALUES ('v1', 'p1', '1.0', 0, 0, 0)"),
                 QStringLiteral("INSERT INTO release_notes (id, version_id, summary, created_at, updated_at) "
                                "VALUES ('r1', 'v1', 'Weekly export', 0, 0)"),
                 QStringLiteral("INSERT INTO time_blocks (id, project_id, start_minute, end_minute, weekday_mask, starts_on, "
                                "created_at, updated_at) VALUES ('b1', 'p1', 540, 600, 127, %1, 0, 0)")
                     .arg(now - 14 * 86400),
                 // Ending now, so that today's and this week's reads meet it whatever the time of day.
                 QStringLiteral("INSERT INTO work_sessions (id, project_id, task_id, started_at, ended_at) "
                                "VALUES ('s1', 'p1', 't1', %1, %2)")
                     .arg(now - 600)
                     .arg(now),
             })
            write(sql);
        if (account) {
            account->server.bridge().addRepository(QStringLiteral("octo"), QStringLiteral("app"));
            for (const QString &sql : {
                     QStringLiteral("INSERT INTO repo_connections (id, owner, name, default_branch, project_id, status, "
                                    "created_at, updated_at) VALUES ('r1', 'octo', 'app', 'main', 'p1', 'connected', 0, 0)"),
                     QStringLiteral("INSERT INTO commit_links (id, repo_connection_id, task_id, sha, task_key, branch, action, "
                                    "source, message, author_name, authored_at, created_at) VALUES ('k1', 'r1', 't1', "
                                    "'abc1234', 'TOV-1-abc', 'main', 'link', 'message', 'Export the week (TOV-1)', 'Ada', %1, %1)")
                         .arg(now - 3600),
                 })
                write(sql);
            tovrin::test::StandInAccount::signIn(f.scope->container());
        }
        path = await(db->read([](tovrin::db::Connection &c) {
            return QString::fromUtf8(sqlite3_db_filename(c.handle(), "main"));
        }));
        await(db->read([this](tovrin::db::Connection &c) { sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, &Program::traced, this); }));
        shownToasts = f.scope->container().get(tovrin::toastsProvider);
        QObject::connect(shownToasts.get(), &tovrin::Toasts::toastChanged, shownToasts.get(),
                         [this] { toasted << shownToasts->message(); });
    }
    ~Program() {
        await(db->read([](tovrin::db::Connection &c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); }));
    }
    static std::vector<tovrin::ProviderOverride> overridesFor(tovrin::test::StandInAccount *account) {
        std::vector<tovrin::ProviderOverride> overrides = account ? account->overrides() : std::vector<tovrin::ProviderOverride>{};
        overrides.push_back(tovrin::ProviderOverride::of(tovrin::routerProvider, std::make_shared<tovrin::Router>(kNowhere)));
        return overrides;
    }

    static int traced(unsigned, void *context, void *statement, void *) {
        auto *self = static_cast<Program *>(context);
        const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
        QMutexLocker lock(&self->mutex);
        if (sql)
            self->statements.insert(QString::fromUtf8(sql));
        return 0;
    }
    // Until the database has run nothing new for a while. A starved worker runs nothing for a
    // while either: each look first waits for what was queued to have run.
    void settle() {
        qsizetype seen = -1;
        for (int quiet = 0; quiet < 3;) {
            f.ui.settle(50);
            EXPECT_TRUE(tovrin::test::waitForQuietDatabase(*db));
            QMutexLocker lock(&mutex);
            quiet = statements.size() == seen ? quiet + 1 : 0;
            seen = statements.size();
        }
    }
    QSet<QString> takeStatements() {
        QMutexLocker lock(&mutex);
        return std::exchange(statements, {});
    }

    void write(const QString &sql, const QString &table = {}) {
        QSet<QString> changed;
        if (!table.isEmpty())
            changed.insert(table);
        await(db->write([sql](tovrin::db::Connection &c) { c.execute(sql); }, changed));
    }

    // The page shown, or the sheet on top of it.
    QQuickItem *shown() const { return surface; }
    bool showsIn(QQuickItem *in, const QString &name) {
        QQuickItem *item = AppFixture::findIn(in, name);
        return item && item->isVisible();
    }
    bool page(const QString &name) {
        surface = nullptr;
        return f.ui.waitFor([&] {
            QQuickItem *item = f.find(name);
            if (item && item->isVisible())
                surface = item;
            return surface != nullptr;
        });
    }
    bool push(const char *route, const char *screen) {
        f.router()->pushNamed(QString::fromLatin1(route), QVariantMap{{QStringLiteral("id"), QStringLiteral("p1")}});
        return page(QString::fromLatin1(screen));
    }
    bool go(const char *location, const char *screen) {
        f.router()->go(QString::fromLatin1(location));
        return page(QString::fromLatin1(screen));
    }
    // A sheet or dialog opened by a button of the page shown.
    // A page that failed instead is told at once, not after the wait for a button it never shows.
    bool sheetBy(const char *button, const char *sheet) {
        const auto failedInstead = [&] { return surface && !stillLoading(surface) && !failedLoadStates(surface).isEmpty(); };
        if (!f.ui.waitFor([&] { return f.shows(QString::fromLatin1(button)) || failedInstead(); }) ||
            !f.shows(QString::fromLatin1(button)))
            return false;
        f.ui.click(f.find(QString::fromLatin1(button)));
        return sheetNamed(sheet);
    }
    bool sheetNamed(const char *sheet) {
        return f.ui.waitFor([&] {
            surface = f.ui.find(QString::fromLatin1(sheet));
            return surface && surface->isVisible();
        });
    }

    std::unique_ptr<tovrin::test::StandInAccount> account;
    AppFixture f;
    std::shared_ptr<tovrin::db::AppDatabase> db;
    std::shared_ptr<tovrin::Toasts> shownToasts;
    QStringList toasted;
    QString path;
    QPointer<QQuickItem> surface;
    QMutex mutex;
    QSet<QString> statements;
};

// A screen or a sheet of the program and how to reach it from a page that reads nothing.
struct Surface {
    Surface(const char *name, std::function<bool(Program &)> open, bool signedIn = false)
        : name(name), open(std::move(open)), signedIn(signedIn) {}
    const char *name;
    std::function<bool(Program &)> open;
    // Opened signed in: some surfaces read tables of this device only then.
    bool signedIn;
};

const Surface surfaces[] = {
    {"home", [](Program &p) { return p.go("/", "dashboard-screen"); }},
    {"projects", [](Program &p) { return p.go("/projects", "projects-screen"); }},
    {"project-tags-sheet",
     [](Program &p) {
         return p.go("/projects", "projects-screen") && p.sheetBy("project-tag-manager-button", "project-tag-manager-sheet");
     }},
    {"search-sheet",
     [](Program &p) {
         if (!(p.go("/projects", "projects-screen") && p.sheetBy("projects-search-button", "search-sheet")))
             return false;
         p.f.ui.typeText(QStringLiteral("Export"));
         return true;
     }},
    {"planner", [](Program &p) { return p.go("/planner", "planner-screen"); }},
    {"block-editor",
     [](Program &p) {
         if (!p.go("/planner", "planner-screen"))
             return false;
         p.settle();
         return p.sheetBy("planner-add-block", "block-editor-sheet");
     }},
    {"focus", [](Program &p) { return p.go("/focus", "focus-screen"); }},
    {"focus-task-picker", [](Program &p) { return p.go("/focus", "focus-screen") && p.sheetBy("focus-task-row", "task-picker-sheet"); }},
    {"weekly-review", [](Program &p) { return p.go("/weekly-review", "weekly-review-screen"); }},
    {"repos", [](Program &p) { return p.go("/repos", "repos-screen"); }, true},
    {"task-page", [](Program &p) { return p.push("project-detail", "project-detail-screen"); }},
    {"task-sheet",
     [](Program &p) {
         if (!p.push("project-detail", "project-detail-screen"))
             return false;
         QMetaObject::invokeMethod(p.shown(), "openTaskDetails", Q_ARG(QString, QStringLiteral("t1")));
         return p.sheetNamed("task-detail-sheet");
     }},
    {"roadmap",
     [](Program &p) {
         if (!p.push("project-detail", "project-detail-screen"))
             return false;
         p.shown()->setProperty("selectedTab", 1);
         return true;
     }},
    {"project-settings", [](Program &p) { return p.push("project-settings", "project-settings-screen"); }},
    {"export-sheet",
     [](Program &p) {
         return p.push("project-settings", "project-settings-screen") &&
                p.sheetBy("project-settings-export", "project-export-sheet");
     }},
    {"versions", [](Program &p) { return p.push("project-versions", "project-versions-screen"); }},
    {"release-notes",
     [](Program &p) {
         if (!p.push("project-versions", "project-versions-screen"))
             return false;
         QMetaObject::invokeMethod(p.shown(), "openReleaseNotes", Q_ARG(QVariant, QStringLiteral("v1")));
         return p.page(QStringLiteral("release-notes-screen"));
     }},
    {"activity", [](Program &p) { return p.push("project-activity", "activity-screen"); }},
    {"releases", [](Program &p) { return p.push("project-releases", "project-releases-screen"); }, true},
    {"settings", [](Program &p) { return p.go("/settings", "settings-screen"); }, true},
    {"account", [](Program &p) { return p.go("/account", "account-screen"); }, true},
};

// The pages that show the sync status run signed in. The tables that keep the sync state are
// theirs too, though every start reads them as well.
bool showsSyncStatus(const Surface &surface) {
    return qstrcmp(surface.name, "settings") == 0 || qstrcmp(surface.name, "account") == 0;
}
const QStringList kSyncStateTables{QStringLiteral("sync_held"), QStringLiteral("sync_registry"), QStringLiteral("sync_state")};

// The tables the statements read, as SQLite's authorizer names them when it prepares them on a
// connection of its own.
QSet<QString> tablesRead(const QString &path, const QSet<QString> &statements) {
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    struct Seen {
        QSet<QString> tables;
    } seen;
    sqlite3_set_authorizer(
        db,
        [](void *context, int action, const char *table, const char *, const char *, const char *) {
            auto *seen = static_cast<Seen *>(context);
            if (action == SQLITE_READ && table)
                seen->tables.insert(QString::fromUtf8(table));
            return SQLITE_OK;
        },
        &seen);
    for (const QString &sql : statements) {
        sqlite3_stmt *statement = nullptr;
        const QByteArray text = sql.toUtf8();
        QSet<QString> before = seen.tables;
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) == SQLITE_OK && statement &&
            !sqlite3_stmt_readonly(statement))
            seen.tables = before; // a write reads to change, not to show
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    QSet<QString> tables;
    for (const QString &table : std::as_const(seen.tables))
        if (!table.startsWith(QLatin1String("sqlite_")))
            tables.insert(table);
    return tables;
}

// Every text shown on the item and inside it, with whether it stands inside a load state.
void collectTexts(QQuickItem *item, QStringList &texts, bool inLoadState = false) {
    if (!item || !item->isVisible() || item->opacity() <= 0.0)
        return;
    inLoadState = inLoadState || QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("VaskLoadState"));
    if (!inLoadState && item->metaObject()->indexOfProperty("text") >= 0 &&
        QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("QQuickText"))) {
        const QString text = item->property("text").toString().trimmed();
        if (!text.isEmpty())
            texts << text;
    }
    for (QQuickItem *child : item->childItems())
        collectTexts(child, texts, inLoadState);
}
void loadStates(QQuickItem *item, QList<QQuickItem *> &found) {
    if (!item || !item->isVisible())
        return;
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("VaskLoadState")))
        found << item;
    for (QQuickItem *child : item->childItems())
        loadStates(child, found);
}
bool stillLoading(QQuickItem *in) {
    QList<QQuickItem *> all;
    loadStates(in, all);
    return std::any_of(all.cbegin(), all.cend(), [](QQuickItem *state) { return !state->property("failed").toBool(); });
}
QList<QQuickItem *> failedLoadStates(QQuickItem *in) {
    QList<QQuickItem *> all;
    loadStates(in, all);
    QList<QQuickItem *> failed;
    for (QQuickItem *state : std::as_const(all))
        if (state->property("failed").toBool())
            failed << state;
    return failed;
}

// What a surface shows on a healthy file and the tables its statements read: the statements run
// while it opens and settles, less those the program's start ran.
struct Recorded {
    QSet<QString> statements;
    QSet<QString> tables;
    QStringList texts;
};
Recorded record(const Surface &surface) {
    Program p(surface.signedIn);
    Recorded r;
    if (!p.f.load({1280, 900}))
        return r;
    p.settle();
    const QSet<QString> atStart = p.takeStatements();
    if (!surface.open(p))
        return r;
    p.settle();
    EXPECT_TRUE(p.f.ui.waitFor([&] { return !stillLoading(p.shown()); })) << "still loading on a healthy file";
    p.settle();
    r.statements = p.takeStatements() - atStart;
    r.tables = tablesRead(p.path, r.statements);
    if (showsSyncStatus(surface))
        r.tables.unite(QSet<QString>(kSyncStateTables.cbegin(), kSyncStateTables.cend()));
    collectTexts(p.shown(), r.texts);
    return r;
}

// How a table is made unreadable: renamed away, a value no read can work out (every row), or
// one cell of its first row holding a value of the wrong type (a word where a number is kept, a
// blob where text is read), as a damaged file or another writer leaves it.
enum class Broken { Renamed, UnreadableValue, WordForNumber, BlobForText };

const char *nameOf(Broken way) {
    switch (way) {
    case Broken::Renamed: return " renamed";
    case Broken::UnreadableValue: return " with an unreadable value";
    case Broken::WordForNumber: return " with a word in a number column";
    case Broken::BlobForText: return " with a blob in a text column";
    }
    return "";
}

// The column a wrong-typed cell goes into: the table's first number (integer or date-time) or
// text column that is no id and no reference, so that the broken row is still found and joined.
// Empty when the table has none.
QString cellColumn(const QString &table, Broken way) {
    const tovrin::db::TableSchema *schema = tovrin::db::tableSchema(table);
    for (qsizetype i = 0; schema && i < schema->columnCount(); ++i) {
        const tovrin::db::Column &column = schema->column(i);
        const QString name = QString::fromLatin1(column.sqlName);
        if (name == QLatin1String("id") || name.endsWith(QLatin1String("_id")))
            continue;
        const bool number = column.type == tovrin::db::ValueType::Integer || column.type == tovrin::db::ValueType::DateTime;
        if (way == Broken::WordForNumber ? number && !schema->primaryKey().contains(name)
                                         : column.type == tovrin::db::ValueType::Text)
            return name;
    }
    return {};
}

// The statement that breaks the table and the one that puts it back; nothing when the table has
// no cell of the kind the way breaks, or no row.
struct Breaking {
    QString breaking;
    QString healing;
};
std::optional<Breaking> breakingOf(Program &p, const QString &table, Broken way) {
    switch (way) {
    case Broken::Renamed:
        return Breaking{QStringLiteral("ALTER TABLE %1 RENAME TO %1_gone").arg(table),
                        QStringLiteral("ALTER TABLE %1_gone RENAME TO %1").arg(table)};
    case Broken::UnreadableValue:
        return Breaking{QStringLiteral("ALTER TABLE %1 ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL").arg(table),
                        QStringLiteral("ALTER TABLE %1 DROP COLUMN unreadable").arg(table)};
    case Broken::WordForNumber:
    case Broken::BlobForText: break;
    }
    const QString column = cellColumn(table, way);
    if (column.isEmpty())
        return std::nullopt;
    // The first row's value as an SQL literal, to put back.
    const auto [rowid, stored] = await(p.db->read([table, column](tovrin::db::Connection &c) {
        tovrin::db::Statement first(c.handle(), QStringLiteral("SELECT rowid, quote(\"%1\") FROM \"%2\" ORDER BY rowid LIMIT 1")
                                                     .arg(column, table));
        return first.step() ? std::pair(first.value(0), first.value(1)) : std::pair(tovrin::db::SqlValue{}, tovrin::db::SqlValue{});
    }));
    if (tovrin::db::isNull(rowid))
        return std::nullopt;
    const QString where = QStringLiteral(" WHERE rowid = ") + tovrin::db::sqlValueText(rowid);
    const QString wrong = way == Broken::WordForNumber ? QStringLiteral("'seven'") : QStringLiteral("CAST('seven' AS BLOB)");
    return Breaking{QStringLiteral("UPDATE \"%1\" SET \"%2\" = %3").arg(table, column, wrong) + where,
                    QStringLiteral("UPDATE \"%1\" SET \"%2\" = %3").arg(table, column, tovrin::db::sqlValueText(stored)) + where};
}

void PrintTo(const Surface &s, std::ostream *os) { *os << s.name; }

class UnreadableTables : public ::testing::TestWithParam<Surface> {
protected:
    // The healthy surface's texts it does not show now.
    static QString missingOf(Program &p, const Recorded &healthy) {
        QStringList now;
        collectTexts(p.shown(), now);
        QStringList missing;
        for (const QString &text : healthy.texts)
            if (!now.contains(text))
                missing << text;
        return missing.join(QStringLiteral(" | "));
    }
    void check(const Recorded &healthy, const QString &table, Broken way);
};

// Every screen and sheet, started on a file where one table it reads cannot be read (each table
// its statements read, each broken both ways), shows the kit's load state with "Try again" where
// that table's content would be, or all of its content when what failed is shown nowhere: no
// empty text, no count the healthy surface does not show, no database text in a toast; "Try
// again" with the table back shows the content.
TEST_P(UnreadableTables, EveryTableItReadsSaysSoAndTryAgainShowsTheContent) {
    const Surface &surface = GetParam();
    const Recorded healthy = record(surface);
    ASSERT_FALSE(healthy.texts.isEmpty()) << "nothing shown on a healthy file";
    QStringList tables(healthy.tables.cbegin(), healthy.tables.cend());
    tables.sort();
    RecordProperty("tables", tables.join(QStringLiteral(", ")).toStdString());
    if (tables.isEmpty())
        GTEST_SKIP() << surface.name << " reads no table of this device";
    for (const QString &table : std::as_const(tables))
        for (const Broken way : {Broken::Renamed, Broken::UnreadableValue, Broken::WordForNumber, Broken::BlobForText}) {
            // The status reads the sync's own tables by column: a value no read computes leaves
            // them readable but not writable, a failed sync that the status says in its own words.
            if (way == Broken::UnreadableValue && showsSyncStatus(surface) && kSyncStateTables.contains(table))
                continue;
            SCOPED_TRACE(table.toStdString() + nameOf(way));
            check(healthy, table, way);
        }
}

void UnreadableTables::check(const Recorded &healthy, const QString &table, Broken way) {
    const Surface &surface = GetParam();
    static const QRegularExpression emptyText(QStringLiteral("^(No |Nothing|None)"));
    // A number on its own ("0 open", "Tags (0)"), not one inside a key or a time.
    static const QRegularExpression count(QStringLiteral("(^|[\\s(])\\d+($|[\\s)])"));
    static const QRegularExpression databaseText(QStringLiteral("overflow|no such|sqlite|SQL|_gone"),
                                                 QRegularExpression::CaseInsensitiveOption);
    Program p(surface.signedIn);
    const std::optional<Breaking> broken = breakingOf(p, table, way);
    if (!broken)
        return;
    p.write(broken->breaking);
    ASSERT_TRUE(p.f.load({1280, 900}));
    if (!surface.open(p)) {
        // A sheet whose page cannot show what opens it: the page says why.
        EXPECT_FALSE(failedLoadStates(qobject_cast<QQuickItem *>(p.f.ui.root())).isEmpty()) << "cannot be opened";
        return;
    }
    p.settle();
    // What it reads has come to content or to a failure; a read of a table already read may
    // have run no statement new to the record.
    EXPECT_TRUE(p.f.ui.waitFor([&] { return !stillLoading(p.shown()); })) << "still loading";
    QStringList texts;
    collectTexts(p.shown(), texts);
    for (const QString &text : std::as_const(texts)) {
        if (healthy.texts.contains(text))
            continue;
        EXPECT_FALSE(emptyText.match(text).hasMatch()) << "empty text: " << text.toStdString();
        EXPECT_FALSE(count.match(text).hasMatch()) << "a count: " << text.toStdString();
    }
    for (const auto &[kind, text] : p.f.toasts->shown)
        p.toasted << text;
    for (const QString &text : std::as_const(p.toasted)) {
        EXPECT_FALSE(databaseText.match(text).hasMatch()) << "the database's text in a toast: " << text.toStdString();
    }
    if (failedLoadStates(p.shown()).isEmpty()) {
        // What does not show what it read (a count that was never shown) may go on as it was,
        // but only with all of its content.
        EXPECT_EQ(missingOf(p, healthy), QString()) << "hidden without a word";
        return;
    }

    p.write(broken->healing);
    for (int clicks = 0; clicks < 10; ++clicks) {
        QQuickItem *retry = nullptr;
        for (QQuickItem *state : failedLoadStates(p.shown())) {
            retry = AppFixture::findIn(state, QStringLiteral("empty-state-action"));
            if (!retry || !retry->isVisible())
                retry = AppFixture::findIn(state, QStringLiteral("load-state-retry"));
            if (retry && retry->isVisible())
                break;
            retry = nullptr;
        }
        if (!retry)
            break;
        EXPECT_EQ(QQmlProperty::read(retry, "label").toString(), "Try again");
        // By the keyboard: the focus brings a button below a sheet's fold into view.
        retry->forceActiveFocus(Qt::TabFocusReason);
        p.f.ui.pressKey(Qt::Key_Return);
        p.settle();
    }
    // The cycle at start failed on the broken table: until one finishes, the status says it waits
    // (the account may hold more), and "Sync now" is how its user finishes one.
    if (showsSyncStatus(surface)) {
        if (QQuickItem *syncNow = AppFixture::findIn(p.shown(), QStringLiteral("sync-now")); syncNow && syncNow->isVisible()) {
            syncNow->forceActiveFocus(Qt::TabFocusReason);
            p.f.ui.pressKey(Qt::Key_Return);
            p.settle();
        }
    }
    QString missing;
    const bool back = p.f.ui.waitFor([&] {
        missing = missingOf(p, healthy);
        return missing.isEmpty() && failedLoadStates(p.shown()).isEmpty();
    });
    EXPECT_TRUE(back) << "not shown after Try again: " << missing.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryScreenAndSheet, UnreadableTables, ::testing::ValuesIn(surfaces),
                         [](const ::testing::TestParamInfo<Surface> &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

} // namespace

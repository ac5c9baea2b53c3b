/*
 * Opens the roadmap pages on a table whose rows cannot be read, and the release notes page on a
 * table that gains a row while it is shown. The fixture fills the tables first, so a page without
 * content is one whose read failed. The parameterised test breaks a table, opens the page in each
 * theme and width, then mends the table and presses the button that reads again.
 */
#include "features/scopes/presentation/release_notes_screen_model.h"
#include "release_screens_fixture.h"

namespace tovrin::test {
namespace {

// A page of the roadmap whose source cannot be read (every read of its rows fails).
struct UnreadablePage {
    const char *file;
    const char *table;
    const char *load;
    // What the page says when it has nothing: never shown for a read that failed.
    const char *empty;
    // What it shows once the source reads again.
    const char *content;
};

// gtest prints the parameter through this in its output; without it, it would dump the bytes of
// five pointers.
void PrintTo(const UnreadablePage &p, std::ostream *os) { *os << p.file; }

class RoadmapPagesUnreadableTest : public ReleaseScreensTest, public ::testing::WithParamInterface<UnreadablePage> {
public:
    void SetUp() override {
        ReleaseScreensTest::SetUp();
        // Gives every table the suite breaks a row to show again, such as version-card-v1 and
        // release-note-n1.
        version(QStringLiteral("v1"), QStringLiteral("1.0"));
        scope(QStringLiteral("s1"), 0, QStringLiteral("v1"));
        phase(QStringLiteral("a1"), QStringLiteral("s1"));
        note(QStringLiteral("n1"), QStringLiteral("v1"), QStringLiteral("TVK-1"), 0, QStringLiteral("a1"));
        addTask(QStringLiteral("t1"), 1, QStringLiteral("Dark mode"), QStringLiteral("done"), QStringLiteral("a1"));
    }

    // Each call replaces ui, so items found in an earlier page must not be used after it. Returns
    // null when the page did not load.
    QObject *open(const UnreadablePage &page, QSize size, bool dark) {
        ui = std::make_unique<QmlHarness>();
        installContainer(ui->engine(), &ui->engine(), *container);
        Toasts::installFor(ui->engine(), toasts.get());
        QObject *root = ui->load(QUrl(QStringLiteral("qrc:/Tovrin/Scopes/qml/") + QLatin1String(page.file)),
                                 {{QStringLiteral("projectId"), QStringLiteral("p1")},
                                  {QStringLiteral("versionId"), QStringLiteral("v1")}},
                                 size);
        if (root)
            ui->setDarkTheme(dark);
        return root;
    }
    // An item that does not exist counts as not shown, so a false result covers both hidden and
    // absent.
    bool shown(const char *name) const {
        QQuickItem *found = item(QString::fromLatin1(name));
        return found && found->isVisible();
    }
};

// The page says its source could not be read, with "Try again", instead of its empty state or a
// spinner without end; Try again with the source healed shows what it holds.
TEST_P(RoadmapPagesUnreadableTest, AFailedReadSaysSoAndTryAgainShowsTheContent) {
    const UnreadablePage &page = GetParam();
    const QString table = QString::fromLatin1(page.table);
    // SQLite's abs() raises an integer overflow for the smallest 64-bit integer, written as a
    // subtraction because its digits alone do not fit an integer literal. A VIRTUAL column is
    // worked out on reading, so adding it succeeds and selecting it fails.
    exec(*database, QStringLiteral("ALTER TABLE %1 ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL").arg(table));
    for (const bool dark : {false, true}) {
        for (const int width : {719, 1200}) {
            ASSERT_NE(open(page, {width, 800}, dark), nullptr);
            ASSERT_TRUE(ui->waitFor([&] { return shown(page.load) && prop(page.load, "failed").toBool(); }));
            ui->settle(200);
            ui->saveScreenshot(QStringLiteral("unreadable-%1-%2-%3").arg(table, dark ? "dark" : "light").arg(width));
        }
    }
    // These look at the last page opened, dark at width 1200; the three before it were replaced.
    EXPECT_FALSE(shown(page.empty));
    EXPECT_FALSE(shown(page.content));
    QQuickItem *retry = item(QString::fromLatin1(page.load))->findChild<QQuickItem *>(QStringLiteral("empty-state-action"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(QQmlProperty::read(retry, "label").toString(), "Try again");

    // Mended before the click, so that the read it starts can succeed.
    exec(*database, QStringLiteral("ALTER TABLE %1 DROP COLUMN unreadable").arg(table));
    ui->click(retry);
    ASSERT_TRUE(ui->waitFor([&] { return shown(page.content); }));
    EXPECT_FALSE(shown(page.load));
    EXPECT_FALSE(shown(page.empty));
}

// Tests are named after the table because gtest needs unique names and ScopesView.qml appears
// twice: a failure in either project_scopes or tasks must bring up scopes-load.
INSTANTIATE_TEST_SUITE_P(
    EveryPage, RoadmapPagesUnreadableTest,
    ::testing::Values(UnreadablePage{"ScopesView.qml", "project_scopes", "scopes-load", "scopes-empty", "scopes-list"},
                      UnreadablePage{"ScopesView.qml", "tasks", "scopes-load", "scopes-empty", "scopes-list"},
                      UnreadablePage{"VersionsScreen.qml", "versions", "versions-load", "versions-empty", "version-card-v1"},
                      UnreadablePage{"ReleaseNotesScreen.qml", "release_notes", "release-notes-load",
                                     "release-notes-empty", "release-note-n1"}),
    [](const ::testing::TestParamInfo<UnreadablePage> &info) { return std::string(info.param.table); });

class ReleaseNotesFollowTest : public ReleaseScreensTest {};

// Entries that arrive by sync while the page is open are listed, and the body being written stays.
TEST_F(ReleaseNotesFollowTest, EntriesSyncedWhileThePageIsOpenAreListed) {
    version(QStringLiteral("v1"), QStringLiteral("1.0"));
    scope(QStringLiteral("s1"), 0, QStringLiteral("v1"));
    phase(QStringLiteral("a1"), QStringLiteral("s1"));
    QObject *root = load(QStringLiteral("ReleaseNotesScreen.qml"), {{"versionId", "v1"}});
    ASSERT_NE(root, nullptr);
    // The empty state must be up before the insert, so that the entry can only appear by the open
    // page taking in the change.
    ASSERT_TRUE(ui->waitFor([&] { return item("release-notes-empty") && item("release-notes-empty")->isVisible(); }));
    setText(QStringLiteral("release-note-body"), QStringLiteral("Typing away"));

    exec(*database,
         QStringLiteral("INSERT INTO release_notes (id, version_id, scope_phase_id, kind, summary, task_key, sort_order, "
                        "created_at, updated_at) VALUES ('n9', 'v1', 'a1', 'feature', 'From another device', 'TVK-9', 0, 0, 0)"));
    ASSERT_TRUE(ui->waitFor([&] { return item("release-note-n9") && item("release-note-n9")->isVisible(); }));
    EXPECT_FALSE(item("release-notes-empty")->isVisible());
    EXPECT_EQ(prop("release-note-body-input", "text").toString(), "Typing away");
}

} // namespace
} // namespace tovrin::test

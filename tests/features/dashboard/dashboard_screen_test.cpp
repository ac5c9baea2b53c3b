/*
 * Drives the real dashboard QML screen against the fixture's database and checks its texts,
 * visibility, navigation and error states, saving screenshots along the way. A typical test writes
 * rows, loads the screen, waits until the streams have brought the figures, and then reads items
 * by their object names. Several tests keep the screen open and change the data beneath it, so
 * they also prove that the cards follow the database. The later tests damage one source at a time,
 * check which cards report it, heal the source and expect the figures back. Because loading and
 * reading are asynchronous, an expectation is sound only after a wait for the state it depends on.
 */
#include "dashboard_fixture.h"
#include "populated_profile.h"
#include "support/database_quiet.h"

#include <QTest>

namespace tovrin::test {
namespace {

// Adds a QML engine and a router to the fixture. Both are members of this derived class, so they
// are destroyed before the container in the base class that the QML items read from.
class DashboardScreenTest : public DashboardFixture {
public:
    void SetUp() override {
        // The base must run first: it creates the container that is installed into the engine
        // below.
        DashboardFixture::SetUp();
        registerAppFonts();
        installContainer(ui.engine(), &ui.engine(), *container);
        Toasts::installFor(ui.engine(), &toasts);
    }

    bool loadScreen(QSize size = {720, 1500}) {
        // The result is true when the harness returned a root item, which says nothing yet about
        // the data having arrived. Tests wait for that separately.
        return ui.load(QUrl(QStringLiteral("qrc:/Tovrin/Dashboard/qml/DashboardScreen.qml")),
                       {{QStringLiteral("router"), QVariant::fromValue(&router)}}, size) != nullptr;
    }
    QString text(const QString &objectName) {
        QObject *item = ui.findObject(objectName);
        // A marker stands for an item that does not exist, so a misspelt or absent name shows up
        // in the failure message and cannot pass for an item whose text is empty.
        return item ? QQmlProperty::read(item, "text").toString() : QStringLiteral("<missing>");
    }
    bool visible(const QString &objectName) {
        QQuickItem *item = ui.find(objectName);
        // isVisible() also takes hidden ancestors into account. A missing item counts as not
        // visible, so a test that expects false should first make sure that the screen has been
        // built.
        return item && item->isVisible();
    }
    bool loaded() {
        // A status other than loading is enough for the projects, failure included, while the week
        // must have produced a review. The release, focus and repository cards are not covered.
        return container->read(projectsNotifierProvider).state().status != ViewStatus::loading &&
               container->read(dashboardWeeklyReviewProvider).review().has_value();
    }

    // Three active projects with work, plans, sessions and versions, and a parked one.
    void populate() {
        addProject("p1", "Tovrin Desktop", "active", 0);
        addProject("p2", "Client portal redesign", "active", 1);
        addProject("p3", "Garden shed", "active", 2);
        addProject("p4", "Old experiment", "parked", 3);
        // Numbers run on across the projects: p1 gets 1 to 6, p2 gets 7 to 10 and p3 gets 11. Task
        // b1 is therefore number 8, a value that a later test restores by hand.
        int n = 0;
        for (int i = 0; i < 6; ++i)
            addTask(QStringLiteral("a%1").arg(i), "p1", ++n, i < 2, i < 2 ? std::optional(at(4, 28)) : std::nullopt);
        // One of p2's four tasks is done, which gives the "25%" and "3 open" expected further
        // down. Its completion on April 10 lies outside this week, unlike the two of p1 on April
        // 28.
        for (int i = 0; i < 4; ++i)
            addTask(QStringLiteral("b%1").arg(i), "p2", ++n, i == 0, i == 0 ? std::optional(at(4, 10)) : std::nullopt);
        addTask("c0", "p3", ++n);
        // The plan adds up to 8 hours: 3 on Monday and 2 on Wednesday for p1, and 3 on Tuesday for
        // p2.
        addBlock("b1", "p1", 1, 9 * 60, 12 * 60);
        addBlock("b2", "p1", 3, 9 * 60, 11 * 60);
        addBlock("b3", "p2", 2, 13 * 60, 16 * 60);
        // The sessions add up to 4 h 15 min: 2 h 30 min, 1 h and 45 min, each started within this
        // week.
        addSession("s1", "p1", at(4, 27, 9), at(4, 27, 11, 30));
        addSession("s2", "p2", at(4, 28, 13), at(4, 28, 14));
        addSession("s3", "p3", at(4, 29, 8), at(4, 29, 8, 45));
        // Version 1.0.0 is already released, so 1.1.0, due on May 6, is the one that the release
        // card shows.
        addVersion("v1", "p1", "1.0.0", std::nullopt, at(3, 29), at(3, 29));
        addVersion("v2", "p1", "1.1.0", at(5, 6), std::nullopt, at(4, 2));
    }

    // Home light and dark at the widths around the layout's break and a wide window.
    void shootEveryLook(const QString &name, const std::function<bool()> &ready = {}) {
        for (const bool dark : {false, true}) {
            for (const int width : {719, 720, 1200}) {
                // The screen is loaded anew for each of the six combinations, so each picture
                // shows a layout built at that width and not one left over from a resize.
                ASSERT_TRUE(loadScreen({width, width >= 1200 ? 900 : 1400}));
                ui.setDarkTheme(dark);
                // A profile of many months takes a loaded machine well past the usual bound.
                ASSERT_TRUE(ui.waitFor([&] { return loaded() && (!ready || ready()); }));
                ui.settle(400);
                ui.saveScreenshot(QStringLiteral("dashboard-%1-%2-%3").arg(name, dark ? "dark" : "light").arg(width));
            }
        }
    }

    QmlHarness ui;
    Router router{QStringLiteral("/")};
};

TEST_F(DashboardScreenTest, AFreshInstallShowsZerosAndTheEmptyTexts) {
    ASSERT_TRUE(loadScreen());
    ASSERT_TRUE(ui.waitFor([&] { return loaded(); }));
    // The release, focus and repository cards read on their own.
    ASSERT_TRUE(waitForQuietDatabase(*db));
    // The quiet database means the reads have ended; the screen still has to take up their results
    // before the texts are compared.
    ASSERT_TRUE(ui.waitForScreen());
    EXPECT_EQ(text("screen-header-title"), "Dashboard");
    EXPECT_EQ(text("dashboard-planned"), "0m");
    EXPECT_EQ(text("dashboard-focused"), "0m");
    EXPECT_EQ(text("dashboard-finished"), "0");
    EXPECT_EQ(text("dashboard-plan-percent"), "0%");
    EXPECT_EQ(text("dashboard-plan-caption"), "of plan");
    EXPECT_EQ(QQmlProperty::read(ui.findObject("dashboard-plan-ring"), "accessibleName").toString(),
              "0 percent of weekly plan");
    // The header counts active projects against three places, so an empty profile reads 0/3.
    EXPECT_EQ(QQmlProperty::read(ui.findObject("dashboard-active-header"), "title").toString(), "Active projects (0/3)");
    EXPECT_TRUE(visible("dashboard-active-empty"));
    EXPECT_EQ(text("dashboard-active-empty"), "No active projects yet. Open Projects to start one.");
    EXPECT_TRUE(visible("dashboard-chart-empty"));
    EXPECT_EQ(text("dashboard-chart-empty"), QString::fromUtf8("Plan time or start a focus session to draw this week’s graph."));
    EXPECT_EQ(text("dashboard-release-title"), "Plan a release");
    EXPECT_EQ(text("dashboard-release-line"), "Versions and release notes will appear here.");
    EXPECT_EQ(text("dashboard-focus-title"), "Focus timer");
    EXPECT_EQ(text("dashboard-focus-line"), "0m tracked today");
    EXPECT_TRUE(visible("repository-snapshot-card"));
    EXPECT_EQ(text("repository-snapshot-title"), "Connect a repository");
    EXPECT_EQ(text("repository-snapshot-line"), "Link commits to tasks and keep shipping evidence.");
    EXPECT_FALSE(visible("repository-snapshot-attention"));
    EXPECT_FALSE(visible("dashboard-approvals-slot"));

    // Without a version the release card leads nowhere.
    ui.click("dashboard-release-card");
    // There is no event to wait for when nothing should happen, so the test gives a wrong
    // navigation a moment to show before it checks the route.
    ui.settle(20);
    EXPECT_EQ(router.location(), "/");
}

// Every card and row leads where its data lives.
TEST_F(DashboardScreenTest, CardsAndRowsNavigate) {
    populate();
    ASSERT_TRUE(loadScreen());
    // The release card has a target only once its version has arrived, so clicking before that
    // would lead nowhere.
    ASSERT_TRUE(ui.waitFor([&] { return visible("dashboard-project-row-p1") && text("dashboard-release-title") == "Release 1.1.0"; }));
    ui.settle(100);
    struct Case {
        const char *trigger;
        QString location;
    };
    // The releases route carries the project name percent-encoded in its query. The release card
    // leads to p1 because version 1.1.0 belongs to that project.
    const Case cases[] = {
        {"dashboard-project-row-p2", "/project/p2"},
        {"dashboard-project-releases-p2", "/project-releases/p2?name=Client%20portal%20redesign"},
        {"dashboard-release-card", "/project/p1"},
        {"dashboard-focus-card", "/focus"},
        {"repository-snapshot-card", "/repos"},
        {"dashboard-settings", "/settings"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trigger);
        // Each case starts from "/", which is none of the expected locations, so a click that does
        // nothing cannot pass on the route left by the case before.
        router.go(QStringLiteral("/"));
        ASSERT_TRUE(ui.click(QString::fromLatin1(c.trigger)));
        EXPECT_TRUE(ui.waitFor([&] { return router.location() == c.location; })) << router.location().toStdString();
    }
}

// Home stays open while a repository is linked (on the Repos tab, or by a sync): its card follows.
TEST_F(DashboardScreenTest, RepositoriesLinkedElsewhereReachTheOpenHome) {
    addProject("p1", "Tovrin Desktop");
    addTask("t1", "p1", 1);
    ASSERT_TRUE(loadScreen());
    ASSERT_TRUE(ui.waitFor([&] { return text("repository-snapshot-title") == "Connect a repository"; }));
    QObject *icon = ui.findObject("repository-snapshot-icon");
    ASSERT_NE(icon, nullptr);
    // This is the icon's colour while nothing is linked. It is kept to compare with the colour
    // after a connection needs attention.
    const QColor success = QQmlProperty::read(icon, "color").value<QColor>();

    linkRepository("r1", "app", RepoConnectionStatus::connected, 30);
    ASSERT_TRUE(ui.waitFor([&] { return text("repository-snapshot-title") == "1 connected repository"; }));
    EXPECT_EQ(text("repository-snapshot-line"), "octo/app · main");
    EXPECT_FALSE(visible("repository-snapshot-attention"));

    // Linked 10 minutes ago against 30 for the first, this repository is the more recent one, so
    // the line switches from octo/app to octo/lib.
    linkRepository("r2", "lib", RepoConnectionStatus::needsReconnect, 10);
    ASSERT_TRUE(ui.waitFor([&] { return text("repository-snapshot-title") == "2 connected repositories"; }));
    EXPECT_EQ(text("repository-snapshot-line"), "octo/lib · main");
    EXPECT_TRUE(visible("repository-snapshot-attention"));
    EXPECT_EQ(text("repository-snapshot-attention"), "1 connection needs attention");
    EXPECT_NE(QQmlProperty::read(icon, "color").value<QColor>(), success) << "the icon warns";

    // The line then shows the commit instead of a repository: the first seven characters of the
    // hash and the first line of the message, without the body.
    addCommitLink("r1", "t1", "0123456789abcdef", "Export the week\n\nBody", 5);
    EXPECT_TRUE(ui.waitFor([&] { return text("repository-snapshot-line") == "0123456 · Export the week"; }))
        << text("repository-snapshot-line").toStdString();
}

TEST_F(DashboardScreenTest, ShareOpensTheShareSheet) {
    ASSERT_TRUE(loadScreen());
    ASSERT_TRUE(ui.click("dashboard-share"));
    // The sheet is recognised by its copy-link entry, which appears some time after the click.
    EXPECT_TRUE(ui.waitForItem("share-app-copy-link"));
}

TEST_F(DashboardScreenTest, SettingsButtonOnlyWithoutSideNavigation) {
    // The wrapper plays the part of the surrounding navigation: the screen finds the enclosing
    // scope and reads from it whether side navigation is present.
    ASSERT_TRUE(ui.loadInline(R"(
        import QtQuick
        import Tovrin.Dashboard
        Item {
            id: scope
            objectName: "scope"
            readonly property bool isFloatingNavChromeScope: true
            property bool hasSideNavigation: true
            DashboardScreen { anchors.fill: parent }
        })", {}, {1200, 900}));
    ui.settle();
    // The share button proves that the screen was built, so the settings button being invisible
    // below cannot just mean that nothing has loaded.
    ASSERT_NE(ui.find("dashboard-share"), nullptr);
    EXPECT_FALSE(visible("dashboard-settings"));
    // The property changes under the open screen, so the button has to appear through a live
    // binding and not through a reload.
    ui.findObject("scope")->setProperty("hasSideNavigation", false);
    EXPECT_TRUE(ui.waitFor([&] { return visible("dashboard-settings"); }));
}

TEST_F(DashboardScreenTest, ALongMarkupNameStaysPlainAndElided) {
    // The name combines markup, which a rich text label would interpret, with 480 wide letters
    // that cannot fit into 720 pixels.
    const QString name = QStringLiteral("<b>Bold</b> <a href=\"x\">link</a> ") + QString(480, QChar(u'w'));
    addProject("p1", name);
    ASSERT_TRUE(loadScreen({720, 1200}));
    ASSERT_TRUE(ui.waitFor([&] { return visible("dashboard-project-name-p1"); }));
    QObject *label = ui.findObject("dashboard-project-name-p1");
    // Eliding changes what is drawn and not the `text` property, so the full name is expected here
    // and the shortening is checked through `truncated`.
    EXPECT_EQ(QQmlProperty::read(label, "text").toString(), name);
    EXPECT_EQ(QQmlProperty::read(label, "textFormat").toInt(), int(Qt::PlainText));
    EXPECT_TRUE(QQmlProperty::read(label, "truncated").toBool());
    auto *item = qobject_cast<QQuickItem *>(label);
    EXPECT_LE(item->width(), 720);
}

// Home as a user sees it: empty, populated and with a running session, light and dark, at the
// widths around the layout's break and a wide window.
TEST_F(DashboardScreenTest, Screenshots) {
    // The pictures build on each other: each step adds to the rows of the one before, so the order
    // of the calls decides what a picture contains.
    const auto shoot = [&](const QString &name) { shootEveryLook(name); };
    shoot("empty");
    populate();
    // The last screen from the empty round is still open and loaded() already holds, so this wait
    // is what shows that the new rows have come through.
    ASSERT_TRUE(ui.waitFor([&] { return text("dashboard-release-title") == "Release 1.1.0"; }));
    shoot("populated");
    linkRepository("r1", "tovrin-desktop", RepoConnectionStatus::connected, 30);
    linkRepository("r2", "client-portal", RepoConnectionStatus::needsReconnect, 10);
    // Task a0 is number 1 of p1, so its key is the KP1-1 that the commit message mentions.
    addCommitLink("r1", "a0", "0123456789abcdef", "Export the week as a PDF (fixes KP1-1)", 5);
    ASSERT_TRUE(ui.waitFor([&] { return text("repository-snapshot-attention") == "1 connection needs attention"; }));
    shoot("repositories");
    // The session began 40 minutes before `now`, at 14:20, and has no end, so the focus card
    // treats it as running.
    addSession("s9", "p1", now.addSecs(-40 * 60), std::nullopt);
    ASSERT_TRUE(ui.waitFor([&] { return text("dashboard-focus-title") == "Focus session running"; }));
    shoot("running");
    sync->syncing(QStringLiteral("Pulling projects\u2026"), 0.42);
    shoot("syncing");
    // The fraction 0.42 set above becomes 42 in the scripted state. The check reads the screen
    // left open by the last picture.
    EXPECT_EQ(text("sync-progress-percent"), "42%");
}

// Home over a profile of many months: 50 projects, 5,000 tasks, 10,000 sessions, blocks and
// versions; then with a session running and a repository that needs attention.
TEST_F(DashboardScreenTest, ScreenshotsOfABusyProfile) {
    bench::fillProfile(*db, secs(now));
    // Project and release data arrive separately, so both must be there before a picture is taken.
    // The release is matched by its prefix because the version's name comes from the generated
    // profile.
    const auto dataIn = [&] {
        return visible("dashboard-project-row-project-0") && text("dashboard-release-title").startsWith("Release ");
    };
    shootEveryLook(QStringLiteral("busy"), dataIn);
    EXPECT_EQ(QQmlProperty::read(ui.findObject("dashboard-active-header"), "title").toString(), "Active projects (3/3)");
    EXPECT_NE(text("dashboard-focused"), "0m");

    linkRepository("r1", "tovrin-desktop", RepoConnectionStatus::connected, 30);
    linkRepository("r2", "client-portal", RepoConnectionStatus::needsReconnect, 10);
    // No wait is needed after these writes: the condition passed to the next round of pictures
    // covers the running session and the repository warning.
    addSession("running", "project-1", now.addSecs(-40 * 60), std::nullopt);
    shootEveryLook(QStringLiteral("busy-running"), [&] {
        return dataIn() && text("dashboard-focus-title") == "Focus session running" &&
               text("repository-snapshot-attention") == "1 connection needs attention";
    });
}

} // namespace
} // namespace tovrin::test

namespace tovrin::test {
namespace {

// One source of Home that cannot be read (every read of its rows fails) and the cards it fails.
struct UnreadableSource {
    // `table` also goes into the SQL, the screenshot names and the test name, so it must be a
    // plain table name. `failedCards` holds object names that also appear in kEveryLoad.
    const char *table;
    std::vector<const char *> failedCards;
};

// GoogleTest finds this function by argument lookup and prints the table name; without it a
// failing parameter would appear as raw bytes.
void PrintTo(const UnreadableSource &s, std::ostream *os) { *os << s.table; }

// The parameter interface is added on its own because the screen test already brings GoogleTest's
// Test base, which TestWithParam would bring in a second time.
class DashboardUnreadableTest : public DashboardScreenTest, public ::testing::WithParamInterface<UnreadableSource> {};

// These are the items that cover a card while it loads or after it has failed. A new card has to
// be listed here, or the waits below will not look at it.
const char *const kEveryLoad[] = {"dashboard-week-load", "dashboard-chart-load", "dashboard-active-load",
                                  "dashboard-release-load", "dashboard-focus-load", "repository-snapshot-load"};

// A card whose reads fail says so with "Try again" instead of zeros, its empty text or a spinner
// without end; the other cards show their figures; Try again with the source healed shows them.
TEST_P(DashboardUnreadableTest, ACardWhoseReadsFailSaysSoAndTryAgainReadsThemAgain) {
    const UnreadableSource &source = GetParam();
    populate();
    linkRepository("r1", "tovrin-desktop", RepoConnectionStatus::connected, 30);
    const QString table = QString::fromLatin1(source.table);
    // The expression takes the absolute value of the smallest 64-bit integer, which has no
    // positive counterpart, so SQLite raises an overflow error. A virtual column is computed when
    // it is read, so the ALTER succeeds on a filled table and the failure comes with the later
    // reads.
    exec(*db, QStringLiteral("ALTER TABLE %1 ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL").arg(table));
    const auto failed = [&](const char *card) {
        // The names are compared by content, since comparing two const char pointers would compare
        // their addresses.
        return std::find_if(source.failedCards.begin(), source.failedCards.end(),
                            [&](const char *c) { return QLatin1String(c) == QLatin1String(card); }) != source.failedCards.end();
    };
    const auto errorShown = [&](const char *card) {
        QQuickItem *load = ui.find(QString::fromLatin1(card));
        // Being visible is not enough, because the same item is also shown while a card is
        // loading. The `failed` property tells the two apart.
        return load && load->isVisible() && QQmlProperty::read(load, "failed").toBool();
    };
    const auto settled = [&] {
        // Cards of the broken source must show their error and the others must have dropped their
        // load item, so the wait ends only when both groups have reached their final state.
        for (const char *card : kEveryLoad)
            if (failed(card) ? !errorShown(card) : visible(QString::fromLatin1(card)))
                return false;
        return true;
    };

    for (const bool dark : {false, true}) {
        for (const int width : {719, 1200}) {
            ASSERT_TRUE(loadScreen({width, 1400}));
            ui.setDarkTheme(dark);
            // The text is built only if the wait fails. It gives visible/failed for each card, so
            // "dashboard-focus-load=1/0" means a card that is still loading.
            ASSERT_TRUE(ui.waitFor(settled)) << [&] {
                std::string out;
                for (const char *card : kEveryLoad)
                    out += std::string(card) + "=" + std::to_string(visible(QString::fromLatin1(card))) + "/" +
                           std::to_string(errorShown(card)) + " ";
                return out;
            }();
            ui.settle(300);
            ui.saveScreenshot(QStringLiteral("dashboard-unreadable-%1-%2-%3").arg(table, dark ? "dark" : "light").arg(width));
        }
    }
    for (const char *empty : {"dashboard-active-empty", "dashboard-chart-empty"})
        EXPECT_FALSE(visible(QString::fromLatin1(empty))) << empty;
    // No zeros, "Plan a release" or "Connect a repository" for what could not be read.
    const std::pair<const char *, const char *> figures[] = {{"dashboard-week-load", "dashboard-planned"},
                                                             {"dashboard-focus-load", "dashboard-focus-line"},
                                                             {"dashboard-release-load", "dashboard-release-title"},
                                                             {"repository-snapshot-load", "repository-snapshot-title"}};
    for (const auto &[card, figure] : figures) {
        // Figures are checked only for cards that depend on the broken table; the others are free
        // to show theirs.
        if (failed(card)) {
            EXPECT_FALSE(visible(QString::fromLatin1(figure))) << figure;
        }
    }
    for (const char *card : source.failedCards)
        EXPECT_EQ(QQmlProperty::read(ui.find(QString::fromLatin1(card))->findChild<QQuickItem *>("load-state-retry"), "label")
                      .toString(),
                  "Try again")
            << card;

    // Dropping the column makes the rows readable again, with their contents untouched.
    exec(*db, QStringLiteral("ALTER TABLE %1 DROP COLUMN unreadable").arg(table));
    for (const char *card : source.failedCards) {
        QQuickItem *load = ui.find(QString::fromLatin1(card));
        // A card may have recovered before its turn comes, for instance through a retry on another
        // card, and then there is no button left to click.
        if (load->isVisible())
            ui.click(load->findChild<QQuickItem *>("load-state-retry"));
    }
    // From here on no card may show its load item, including those that were never affected.
    ASSERT_TRUE(ui.waitFor([&] {
        for (const char *card : kEveryLoad)
            if (visible(QString::fromLatin1(card)))
                return false;
        return true;
    }));
    // This is the sum of the three blocks from populate(): 3 + 2 + 3 hours. A zero would mean that
    // the retry had not read the plan again.
    EXPECT_EQ(text("dashboard-planned"), "8h");
    EXPECT_EQ(text("dashboard-release-title"), "Release 1.1.0");
    EXPECT_EQ(text("repository-snapshot-title"), "1 connected repository");
    EXPECT_TRUE(visible("dashboard-project-row-p1"));
}

// The active projects card names what could not be read, and shows the projects with what was
// read of them: a session that ends before it starts leaves the open counts and the done share,
// a task that cannot be read leaves the names.
TEST_F(DashboardScreenTest, TheActiveProjectsCardNamesWhatFailedAndKeepsWhatWasRead) {
    populate();
    ASSERT_TRUE(loadScreen());
    ASSERT_TRUE(ui.waitFor([&] { return visible("dashboard-project-name-p2") && !visible("dashboard-active-load"); }));
    // The end is moved to a minute before the start, a span the readers refuse. The other two
    // statements put text where a number is expected.
    const QString brokenSession = QStringLiteral("UPDATE work_sessions SET ended_at = started_at - 60 WHERE id = 's2'");
    const QString brokenTask = QStringLiteral("UPDATE tasks SET number = 'seven' WHERE id = 'b1'");
    const QString brokenProject = QStringLiteral("UPDATE projects SET color_value = 'seven' WHERE id = 'p3'");
    // The values repeat what populate() wrote: the session ends on April 28 at 14:00, b1 is number
    // 8, and p3 gets the colour that addProject computes for sort order 2.
    const QStringList healing{
        QStringLiteral("UPDATE work_sessions SET ended_at = %1 WHERE id = 's2'").arg(secs(at(4, 28, 14))),
        QStringLiteral("UPDATE tasks SET number = 8 WHERE id = 'b1'"),
        QStringLiteral("UPDATE projects SET color_value = %1 WHERE id = 'p3'").arg(qint64(0xFF2563EB) + 2 * 0x1F3311)};
    const auto run = [&](const QStringList &statements) {
        // The statements run in one write, and the list names the tables they touch between them.
        // A statement on another table would need its table added here.
        write(*db, [statements](db::Connection &c) {
            for (const QString &sql : statements)
                c.execute(sql);
        }, {QStringLiteral("work_sessions"), QStringLiteral("tasks"), QStringLiteral("projects")});
    };
    // `listShown` says whether the project names stay, and `countsShown` whether the open count
    // and the done share do. Sessions do not enter the counts, so only a task or project failure
    // takes them away.
    const struct {
        const char *what;
        QStringList breaking;
        const char *title;
        bool listShown;
        bool countsShown;
    } cases[] = {
        {"a session", {brokenSession}, "Focus sessions could not be read", true, true},
        {"a task", {brokenTask}, "Task counts could not be read", true, false},
        {"both", {brokenTask, brokenSession}, "Task counts and focus sessions could not be read", true, false},
        {"a project", {brokenProject}, "Your projects could not be read", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        run(c.breaking);
        const auto failed = [&] {
            QQuickItem *load = ui.find(QStringLiteral("dashboard-active-load"));
            return load && load->isVisible() && QQmlProperty::read(load, "failed").toBool();
        };
        ASSERT_TRUE(ui.waitFor(failed));
        // The reads fail one by one: the title names them all only once every one has ended.
        ASSERT_TRUE(waitForQuietDatabase(*db));
        // After the database has gone quiet the screen still needs to take up the last failure, or
        // the title could name one source where two have failed.
        ASSERT_TRUE(ui.waitForScreen());
        EXPECT_EQ(QQmlProperty::read(ui.find(QStringLiteral("dashboard-active-load")), "errorTitle").toString(),
                  QString::fromLatin1(c.title));
        EXPECT_EQ(visible("dashboard-project-name-p2"), c.listShown) << "the projects read are shown";
        if (c.listShown) {
            EXPECT_EQ(text("dashboard-project-name-p2"), "Client portal redesign");
            EXPECT_FALSE(visible("dashboard-project-health-p2")) << "no health stands for work nobody could read";
            EXPECT_EQ(visible("dashboard-project-open-p2"), c.countsShown);
            // The 25% is one finished task out of p2's four, and the "3 open" below is the rest.
            EXPECT_EQ(text("dashboard-project-done-p2"), c.countsShown ? "25%" : "") << "no share of tasks nobody could read";
            if (c.countsShown) {
                EXPECT_EQ(text("dashboard-project-open-p2"), "3 open");
            }
        }
        ui.settle(100);
        // Spaces become hyphens in the file name, so "a session" is saved as
        // dashboard-active-unread-a-session.
        ui.saveScreenshot(QStringLiteral("dashboard-active-unread-%1").arg(QString::fromLatin1(c.what).replace(u' ', u'-')));
        // The healing statements run in full whichever case came before, so the next case starts
        // from undamaged rows.
        run(healing);
        if (failed())
            ui.click(ui.find(QStringLiteral("dashboard-active-load"))->findChild<QQuickItem *>("load-state-retry"));
        // The health mark was missing while something was unread, so its return shows that the
        // card has its complete data again and not just that the error has gone.
        EXPECT_TRUE(ui.waitFor([&] { return !visible("dashboard-active-load") && visible("dashboard-project-health-p2"); }));
    }
}

// The table maps each source to the cards that read it: sessions feed four cards and repository
// connections one. The lambda uses the table name as the test's suffix, which works because
// GoogleTest accepts letters, digits and underscores there and the names must be unique.
INSTANTIATE_TEST_SUITE_P(
    EveryCard, DashboardUnreadableTest,
    ::testing::Values(UnreadableSource{"time_blocks", {"dashboard-week-load", "dashboard-chart-load"}},
                      UnreadableSource{"versions", {"dashboard-release-load"}},
                      UnreadableSource{"work_sessions",
                                       {"dashboard-week-load", "dashboard-chart-load", "dashboard-active-load",
                                        "dashboard-focus-load"}},
                      UnreadableSource{"projects",
                                       {"dashboard-week-load", "dashboard-chart-load", "dashboard-active-load",
                                        "dashboard-release-load"}},
                      UnreadableSource{"repo_connections", {"repository-snapshot-load"}}),
    [](const ::testing::TestParamInfo<UnreadableSource> &info) { return std::string(info.param.table); });

} // namespace
} // namespace tovrin::test

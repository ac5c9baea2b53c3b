/*
 * Runs a real SearchNotifier over the fixture's database, first directly and then through the
 * search sheet in QML. A direct search goes through searchFor, which starts it and waits for the
 * searched signal; the lists, models and no-match text are then read from the notifier's state.
 * The sheet tests install the fixture's services in the engine, so the sheet talks to the engine's
 * own SearchNotifier singleton and not to the `search` member. Failure is provoked in the database
 * itself, by a column that cannot be read, and removed again before a retry.
 */
#include "focus_ui_fixture.h"

#include "features/focus/presentation/search_notifier.h"
#include "support/database_quiet.h"
#include "support/patience.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gmock/gmock.h>

using namespace tovrin;
using namespace tovrin::test;
using ::testing::ElementsAre;

class SearchTest : public FocusUiFixture {
public:
    // The base SetUp comes first because the services and the database used here are its work.
    void SetUp() override {
        FocusUiFixture::SetUp();
        search = std::make_shared<SearchNotifier>(services->get(projectServiceProvider), services->get(taskServiceProvider));
        // t5's title is exactly the key of t2.
        addTask(QStringLiteral("t5"), QStringLiteral("p2"), 5, QStringLiteral("tvk-2-abc"));
    }
    // The spy is connected before the search starts, so a searched signal emitted inside the call
    // itself is counted and the wait is skipped. Waiting regardless would then hang until the
    // limit. A timeout marks the test failed but returns only from this helper.
    void searchFor(const QString &text) {
        QSignalSpy done(search.get(), &SearchNotifier::searched);
        search->search(text);
        if (done.isEmpty()) {
            ASSERT_TRUE(done.wait(kHangLimitMs));
        }
    }
    // The search sheet over a page whose router records what it opens.
    bool openSheet(bool dark) {
        // The page stands in for the application: its router keeps each call as "name:id", so a
        // test can read back where a row led.
        if (!ui.loadInline(R"(
import QtQuick
import Tovrin.Core
import Tovrin.Focus
Rectangle {
    id: page
    color: Theme.surface
    property var opened: []
    readonly property var router: QtObject {
        function pushNamed(name, args) { opened.push(name + ":" + args.id) }
    }
    Component { id: sheet; SearchSheet {} }
    function openSheet() { VaskSheet.show(page, sheet, { router: router }, () => {}) }
}
)",
                           {}, {720, 760}))
            return false;
        // The theme is set before the sheet is built, and the wait for the field gives the typing
        // that follows a target.
        ui.setDarkTheme(dark);
        QMetaObject::invokeMethod(ui.root(), "openSheet");
        return ui.waitForItem(QStringLiteral("search-field"));
    }
    QStringList taskIds() { return idsOf(search->state().tasks); }
    QStringList projectKeys() {
        QStringList keys;
        for (const Project &p : search->state().projects)
            keys.append(p.key());
        return keys;
    }
    std::shared_ptr<SearchNotifier> search;
};

TEST_F(SearchTest, FindsProjectsAndRanksTheExactTaskKeyFirst) {
    QAbstractItemModelTester projects(search->projectsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester tasks(search->tasksModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // The query is in capitals while t5's title is in small letters, so this also shows that case
    // is ignored.
    searchFor(QStringLiteral("TVK-2-ABC"));
    EXPECT_THAT(taskIds(), ElementsAre(QStringLiteral("t2"), QStringLiteral("t5"))) << "the key beats an equal title";
    EXPECT_TRUE(projectKeys().isEmpty());

    // "tv" matches the start of the key, and "desk" can only match the project's name.
    searchFor(QStringLiteral("tv"));
    EXPECT_THAT(projectKeys(), ElementsAre(QStringLiteral("TVK")));
    searchFor(QStringLiteral("desk"));
    EXPECT_THAT(projectKeys(), ElementsAre(QStringLiteral("TVK")));
    searchFor(QStringLiteral("vk"));
    EXPECT_TRUE(projectKeys().isEmpty()) << "a key matches from its start only";

    searchFor(QStringLiteral("the"));
    EXPECT_THAT(taskIds(), ElementsAre(QStringLiteral("t1"), QStringLiteral("t3"))) << "open before done";
    EXPECT_EQ(search->tasksModel()->count(), 2);
    EXPECT_EQ(search->noMatchText(), QString());

    // The message quotes the query as typed, blanks included, though matching trims them.
    searchFor(QStringLiteral("  nothing here "));
    EXPECT_EQ(search->noMatchText(), QStringLiteral("Nothing matches \"  nothing here \""));

    // A blank query must still emit searched, or searchFor would time out here.
    searchFor(QStringLiteral("   "));
    EXPECT_FALSE(search->hasQuery());
    EXPECT_EQ(search->tasksModel()->count(), 0);
    EXPECT_EQ(search->noMatchText(), QString()) << "blanks show nothing and clear earlier results";
}

TEST_F(SearchTest, ShortAndPartialKeysFindTheirTaskAndTheBestFiftyAreKept) {
    // Sixty titles that mention the key, inserted before the one whose title is the query.
    for (int i = 0; i < 60; ++i)
        addTask(QStringLiteral("n%1").arg(i), QStringLiteral("p2"), 100 + i, QStringLiteral("After TVK-2 deploy %1").arg(i));
    // Inserted last and with the highest number, so a limit applied while reading rows, before
    // ranking, could lose it.
    addTask(QStringLiteral("exact"), QStringLiteral("p2"), 200, QStringLiteral("deploy"));

    // The sixty titles, t2 and t5 all match, which is more than the fifty that are kept.
    searchFor(QStringLiteral("tvk-2"));
    ASSERT_FALSE(taskIds().isEmpty());
    EXPECT_EQ(taskIds().first(), QStringLiteral("t2")) << "the key as people say it is exact";
    EXPECT_EQ(taskIds().size(), 50);

    // Contains rather than first: t5's title starts with the same text, so t2 is not the only
    // match.
    searchFor(QStringLiteral("TVK-2-a"));
    EXPECT_THAT(taskIds(), ::testing::Contains(QStringLiteral("t2"))) << "a partial key matches";

    searchFor(QStringLiteral("deploy"));
    ASSERT_FALSE(taskIds().isEmpty());
    EXPECT_EQ(taskIds().first(), QStringLiteral("exact")) << "ranked before the cut, not after";
}

TEST_F(SearchTest, AnEarlierSearchThatFinishesLastIsDropped) {
    QSignalSpy done(search.get(), &SearchNotifier::searched);
    // Both searches start with no turn of the event loop between them, so the second is asked for
    // before the first can report back.
    search->search(QStringLiteral("t"));
    search->search(QStringLiteral("timer"));
    ASSERT_TRUE(done.wait(kHangLimitMs));
    while (done.size() < 1)
        ASSERT_TRUE(done.wait(kHangLimitMs));
    // Once the database is quiet the earlier search has read its rows and been dropped or not.
    ASSERT_TRUE(waitForQuietDatabase(*db)) << "the earlier search never ended";
    // A late result of "t" would have replaced the list with more tasks than t1 alone.
    EXPECT_EQ(search->query(), QStringLiteral("timer"));
    EXPECT_THAT(taskIds(), ElementsAre(QStringLiteral("t1")));
}

TEST_F(SearchTest, EveryMatchingProjectIsListed) {
    // Eighty is more than the fifty tasks a search keeps, so this shows that projects are not cut
    // at that number.
    for (int i = 0; i < 80; ++i)
        addProject(QStringLiteral("m%1").arg(i), QStringLiteral("M%1").arg(i));
    searchFor(QStringLiteral("project m"));
    EXPECT_EQ(search->state().projects.size(), 80);
}

TEST_F(SearchTest, TheSheetShowsSectionsAndOpensTheProject) {
    // The container goes in before the sheet is loaded, because the QML singleton gets its
    // services from it.
    installContainer(ui.engine(), &ui.engine(), *services);
    for (const bool dark : {false, true}) {
        ASSERT_TRUE(openSheet(dark));
        ui.settle(300);
        ui.typeText(QStringLiteral("t"));
        QObject *notifier = ui.singleton(QStringLiteral("Tovrin.Focus"), QStringLiteral("SearchNotifier"));
        // Waiting for the query and the count together avoids accepting a state from before the
        // typed text was searched.
        ASSERT_TRUE(ui.waitFor([&] {
            auto *n = qobject_cast<SearchNotifier *>(notifier);
            return n && n->query() == QStringLiteral("t") && n->tasksModel()->count() == 5;
        }));
        ui.settle(300);
        ui.saveScreenshot(QStringLiteral("search-sheet-%1-720").arg(dark ? "dark" : "light"));
    }
    // The loop leaves its last sheet, the dark one, open; this click goes to that one. Its page
    // was loaded afresh, so `opened` holds just this one entry.
    ASSERT_TRUE(ui.click(QStringLiteral("search-project-row")));
    ASSERT_TRUE(ui.waitFor([&] { return ui.find(QStringLiteral("search-sheet")) == nullptr; }));
    EXPECT_EQ(ui.root()->property("opened").toStringList(), QStringList{QStringLiteral("project-detail:p1")});
}

// A search that cannot read the tasks is not "Nothing matches": it says so, and Try again runs it
// again once they can be read.
TEST_F(SearchTest, ASearchThatCannotReadSaysSoInsteadOfNothingMatches) {
    // abs() of the smallest 64-bit integer overflows, which SQLite reports as an error. The number
    // is written as a subtraction because its positive half does not fit an integer literal. A
    // VIRTUAL column is worked out on reading, so adding it succeeds and only reads that touch it
    // fail.
    exec(*db, QStringLiteral("ALTER TABLE tasks ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL"));
    QSignalSpy changed(search.get(), &SearchNotifier::stateChanged);
    search->search(QStringLiteral("t"));
    // Loading is set inside the call to search, before the event loop runs, and the no-match text
    // stays empty meanwhile.
    EXPECT_EQ(search->loadState(), LoadState::Loading);
    EXPECT_TRUE(search->noMatchText().isEmpty());
    // stateChanged may come for other changes too, so the loop tests the state itself after each
    // one.
    while (search->loadState() == LoadState::Loading)
        ASSERT_TRUE(changed.wait(kHangLimitMs));
    EXPECT_EQ(search->loadState(), LoadState::Failed);
    EXPECT_TRUE(search->noMatchText().isEmpty()) << search->noMatchText().toStdString();

    exec(*db, QStringLiteral("ALTER TABLE tasks DROP COLUMN unreadable"));
    QSignalSpy done(search.get(), &SearchNotifier::searched);
    // retry takes no query: it has to remember "t" from the failed search.
    search->retry();
    ASSERT_TRUE(done.wait(kHangLimitMs));
    EXPECT_EQ(search->loadState(), LoadState::Ready);
    EXPECT_FALSE(search->state().tasks.isEmpty());
}

TEST_F(SearchTest, TheSheetSaysWhenTheSearchCouldNotRead) {
    installContainer(ui.engine(), &ui.engine(), *services);
    exec(*db, QStringLiteral("ALTER TABLE tasks ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL"));
    for (const bool dark : {false, true}) {
        ASSERT_TRUE(openSheet(dark));
        ui.settle(300);
        ui.typeText(QStringLiteral("t"));
        // The item may not exist yet on early polls, so it is looked up before its visibility is
        // asked.
        ASSERT_TRUE(ui.waitFor([&] { return ui.find(QStringLiteral("search-load")) && ui.find(QStringLiteral("search-load"))->isVisible(); }));
        EXPECT_FALSE(ui.find(QStringLiteral("search-no-match"))->isVisible());
        ui.settle(200);
        ui.saveScreenshot(QStringLiteral("search-sheet-unreadable-%1-720").arg(dark ? "dark" : "light"));
    }
}

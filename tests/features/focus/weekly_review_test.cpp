/*
 * Tests the weekly review from its four sources (projects, tasks, time blocks and sessions) up to
 * the screen. SetUp writes one known week into the database and fixes the clock inside it; make
 * builds a notifier over that data with a chosen block repository, and waitReady runs the event
 * loop until loading ends. The screen tests put such a notifier into a container, so what QML
 * shows and what the test reads come from the same object. One test breaks the block table first
 * and repairs it before pressing the retry button.
 */
#include "focus_ui_fixture.h"

#include "features/focus/data/sql_time_block_repository.h"
#include "features/focus/presentation/weekly_review_notifier.h"
#include "support/database_quiet.h"
#include "support/patience.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// Blocks that have not arrived yet: the stream is never started.
class SilentBlocks : public TimeBlockRepository {
public:
    // The database is borrowed, not owned, so it must outlive this repository and the streams it
    // hands out.
    explicit SilentBlocks(db::AppDatabase *db) : m_db(db) {}
    SessionStream<QList<TimeBlock>> watchAll() override {
        // Returned without being started, the stream delivers nothing at all, which is not the
        // same as delivering an empty list: the notifier must go on waiting.
        return std::make_shared<db::QueryStream<QList<TimeBlock>>>(m_db, QSet<QString>{},
                                                                  [](db::Connection &) { return QList<TimeBlock>(); });
    }

private:
    db::AppDatabase *m_db;
};

} // namespace

class WeeklyReviewTest : public FocusUiFixture {
public:
    // Fills the week of March 3 to 9, 2025 with two planned hours, one tracked hour and one
    // finished task. The numbers expected by the tests below all come from here.
    void SetUp() override {
        FocusUiFixture::SetUp();
        // The notifier gets this value as its clock, so "this week" does not depend on the day the
        // tests run.
        now = local(2025, 3, 7, 12, 0); // Friday
        // Wednesday 9:00–11:00 for TVK, every week.
        exec(*db, QStringLiteral("INSERT INTO time_blocks (id, project_id, start_minute, end_minute, weekday_mask, "
                                 "starts_on, created_at, updated_at) VALUES ('b1', 'p1', 540, 660, 4, ?, 0, 0)"),
             {db::toSql(local(2025, 1, 6))});
        // March 5 is the Wednesday and 9:30 to 10:30 lies wholly inside the block, so the same 60
        // minutes count as tracked and as aligned.
        put(session(QStringLiteral("w"), QStringLiteral("p1"), local(2025, 3, 5, 9, 30), local(2025, 3, 5, 10, 30)));
        addProject(QStringLiteral("p3"), QStringLiteral("ARC"));
        exec(*db, QStringLiteral("UPDATE projects SET status = 'archived', name = 'Archived thing', color_value = 4279286145 WHERE id = 'p3'"));
        // The finished task is what brings the archived project into this week. Its completion
        // time is set separately, on the Monday the week starts.
        addTask(QStringLiteral("a1"), QStringLiteral("p3"), 1, QStringLiteral("Closed"), QStringLiteral("done"));
        exec(*db, QStringLiteral("UPDATE tasks SET completed_at = ? WHERE id = 'a1'"), {db::toSql(local(2025, 3, 3))});
    }

    // The clock lambda reads `now` through the fixture at each call, so the fixture must outlive
    // the notifier.
    std::shared_ptr<WeeklyReviewNotifier> make(std::shared_ptr<TimeBlockRepository> blocks) {
        return std::make_shared<WeeklyReviewNotifier>(services->get(projectServiceProvider),
                                                      services->get(taskServiceProvider), std::move(blocks), service,
                                                      [this] { return now; });
    }
    // Returns at once if loading is already over. Otherwise it checks again after each signal, as
    // one may arrive while a source is still missing; false means that the limit passed without
    // one.
    static bool waitReady(WeeklyReviewNotifier &n) {
        QSignalSpy spy(&n, &WeeklyReviewNotifier::stateChanged);
        while (n.loading())
            if (!spy.wait(kHangLimitMs))
                return false;
        return true;
    }
};

TEST_F(WeeklyReviewTest, NothingIsBuiltUntilAllFourSourcesDelivered) {
    const auto waiting = make(std::make_shared<SilentBlocks>(db.get()));
    // Three streams deliver; the fourth never starts.
    ASSERT_TRUE(waitForQuietDatabase(*db)) << "the three streams never delivered";
    // No signal announces that nothing will happen, so a quiet database is what shows that the
    // other three have had their turn.
    EXPECT_TRUE(waiting->loading());
    EXPECT_FALSE(waiting->state().review.has_value());

    const auto notifier = make(std::make_shared<SqlTimeBlockRepository>(db));
    ASSERT_TRUE(waitReady(*notifier));
    EXPECT_EQ(notifier->weekLabel(), QString::fromUtf8("Mar 3\u20139, 2025"));
}

TEST_F(WeeklyReviewTest, BuildsTheWeekAndMovesBetweenWeeks) {
    const auto notifier = make(std::make_shared<SqlTimeBlockRepository>(db));
    QAbstractItemModelTester tester(notifier->rowsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(waitReady(*notifier));
    const WeeklyReview &review = *notifier->state().review;
    // One Wednesday block of 9:00 to 11:00 gives 120 minutes; 60 tracked of 120 planned is the 50%
    // below.
    EXPECT_EQ(review.plannedMinutes, 120);
    EXPECT_EQ(review.trackedMinutes, 60);
    EXPECT_EQ(review.alignedMinutes, 60);
    EXPECT_EQ(review.completedTasks, 1);
    EXPECT_EQ(notifier->summary(), QStringLiteral("1h of 2h planned."));
    EXPECT_EQ(notifier->actualOfPlan(), QStringLiteral("50%"));
    EXPECT_EQ(notifier->finished(), QStringLiteral("1 tasks"));
    ASSERT_EQ(notifier->rowsModel()->count(), 3);
    EXPECT_EQ(notifier->rowsModel()->rows().last().key, QStringLiteral("p3")) << "the archived project comes last";
    EXPECT_EQ(notifier->rowsModel()->rows().first().values[4].toString(),
              QString::fromUtf8("1h tracked \u00b7 2h planned"));

    // No wait follows a change of week: the new week must be built within the call, from data
    // already delivered.
    notifier->nextWeek();
    EXPECT_EQ(notifier->weekLabel(), QString::fromUtf8("Mar 10\u201316, 2025"));
    EXPECT_EQ(notifier->state().review->trackedMinutes, 0);
    EXPECT_EQ(notifier->rowsModel()->count(), 2) << "the archived project has nothing that week";
    // The block repeats weekly, so there is a plan but nothing tracked against it.
    EXPECT_EQ(notifier->actualOfPlan(), QStringLiteral("0%"));
    // Two steps back from March 10 lead to February 24. That week spans two months, so its label
    // names both and puts blanks around the dash.
    notifier->previousWeek();
    notifier->previousWeek();
    EXPECT_EQ(notifier->weekLabel(), QString::fromUtf8("Feb 24 \u2013 Mar 2, 2025"));
    notifier->thisWeek();
    EXPECT_EQ(notifier->weekLabel(), QString::fromUtf8("Mar 3\u20139, 2025"));

    // A new session rebuilds.
    put(session(QStringLiteral("x"), QStringLiteral("p2"), local(2025, 3, 6, 8, 0), local(2025, 3, 6, 8, 45)));
    QSignalSpy spy(notifier.get(), &WeeklyReviewNotifier::stateChanged);
    // 60 minutes plus the new 45 make 105. The state is tested before waiting, so a rebuild that
    // has already happened is not missed.
    while (notifier->state().review->trackedMinutes != 105)
        ASSERT_TRUE(spy.wait(kHangLimitMs));
}

TEST_F(WeeklyReviewTest, ScreenshotsInLightAndDark) {
    const auto notifier = make(std::make_shared<SqlTimeBlockRepository>(db));
    // Overriding the provider makes the screen use this notifier, with its fixed clock, instead of
    // building its own.
    container = std::make_unique<ProviderContainer>(
        std::vector<ProviderOverride>{ProviderOverride::of(weeklyReviewNotifierProvider, notifier)});
    installContainer(ui.engine(), &ui.engine(), *container);
    for (const bool dark : {false, true}) {
        for (const int width : {400, 720, 1200}) {
            // The screen is loaded anew for each size and theme while the notifier stays the same,
            // so only the first load may have to wait for data.
            ASSERT_TRUE(ui.load(QUrl(QStringLiteral("qrc:/Tovrin/Focus/qml/WeeklyReviewScreen.qml")), {}, {width, 760}));
            ui.setDarkTheme(dark);
            ASSERT_TRUE(ui.waitFor([&] { return visible(QStringLiteral("review-summary")); }));
            ui.settle(150);
            ui.saveScreenshot(QStringLiteral("weekly-review-%1-%2").arg(dark ? "dark" : "light").arg(width));
        }
    }
    EXPECT_EQ(textOf(QStringLiteral("review-summary-sentence")), QStringLiteral("1h of 2h planned."));
    // The click acts on the last screen loaded, and the notifier held by the test must move with
    // it.
    ASSERT_TRUE(ui.click(QStringLiteral("review-next-week")));
    EXPECT_EQ(notifier->weekLabel(), QString::fromUtf8("Mar 10\u201316, 2025"));
}

// A review whose sources cannot be read says so with Try again instead of spinning for ever.
TEST_F(WeeklyReviewTest, AWeekThatCannotBeReadSaysSoAndTryAgainReadsItAgain) {
    // Every read of a whole block row fails (a column whose value cannot be worked out).
    exec(*db, QStringLiteral("ALTER TABLE time_blocks ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL"));
    // Created after the column is added, so its very first read of the blocks already fails.
    const auto notifier = make(std::make_shared<SqlTimeBlockRepository>(db));
    container = std::make_unique<ProviderContainer>(
        std::vector<ProviderOverride>{ProviderOverride::of(weeklyReviewNotifierProvider, notifier)});
    installContainer(ui.engine(), &ui.engine(), *container);
    for (const bool dark : {false, true}) {
        // 719 and 720 are one pixel apart, so a layout that switches at that width is drawn on
        // both sides of the switch.
        for (const int width : {719, 720, 1200}) {
            ASSERT_TRUE(ui.load(QUrl(QStringLiteral("qrc:/Tovrin/Focus/qml/WeeklyReviewScreen.qml")), {}, {width, 760}));
            ui.setDarkTheme(dark);
            // Until the item exists the property reads as an invalid value, which converts to
            // false, so the wait simply goes on.
            ASSERT_TRUE(ui.waitFor([&] { return QQmlProperty::read(ui.find(QStringLiteral("review-error")), "failed").toBool(); }))
                << "no spinner for ever";
            ui.settle(150);
            ui.saveScreenshot(QStringLiteral("weekly-review-error-%1-%2").arg(dark ? "dark" : "light").arg(width));
        }
    }
    EXPECT_EQ(QQmlProperty::read(ui.find(QStringLiteral("review-error"))->findChild<QQuickItem *>(QStringLiteral("empty-state-action")), "label").toString(),
              QStringLiteral("Try again"));
    // SQLite's own message for the failing column speaks of an integer overflow; that wording must
    // not reach the user.
    EXPECT_FALSE(toasts.message().contains(QStringLiteral("overflow"))) << "the database's own text is no sentence";

    // The column is dropped before the click, so the retry finds a readable table. The notifier is
    // the one that failed, which shows that it can recover without being rebuilt.
    exec(*db, QStringLiteral("ALTER TABLE time_blocks DROP COLUMN unreadable"));
    ui.click(ui.find(QStringLiteral("review-error"))->findChild<QQuickItem *>(QStringLiteral("empty-state-action")));
    ASSERT_TRUE(ui.waitFor([&] { return visible(QStringLiteral("review-summary")); }));
    EXPECT_FALSE(visible(QStringLiteral("review-error")));
    EXPECT_EQ(textOf(QStringLiteral("review-summary-sentence")), QStringLiteral("1h of 2h planned."));
}

/*
 * Drives DashboardState end to end: rows are written to a real database, travel through the
 * container's providers and query streams, and are read back as the texts, fractions and list rows
 * that Home shows. Updates arrive asynchronously, so a test writes, waits with until for a value
 * that proves the update landed, and then checks the values beside it. The fixture's now is the
 * clock for the state and the stored sessions alike. A state shows nothing until start has been
 * given its sources, while the container outlives a state and keeps its providers between two of
 * them.
 */
#include "dashboard_fixture.h"

#include "features/dashboard/domain/dashboard_card_source.h"
#include "features/dashboard/domain/dashboard_usecases.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace tovrin::test {
namespace {

// Adds to the shared fixture a started state, a test for the first reads having landed, and access
// to list cells by role name.
class DashboardStateTest : public DashboardFixture {
public:
    // The model testers are attached before start, so the very first row insertions are checked
    // too. In Fatal mode a broken model contract aborts the run instead of failing one
    // expectation. The state is their parent, so they go when it is destroyed.
    std::unique_ptr<DashboardState> startState() {
        auto state = std::make_unique<DashboardState>();
        new QAbstractItemModelTester(state->activeProjects(), QAbstractItemModelTester::FailureReportingMode::Fatal,
                                     state.get());
        new QAbstractItemModelTester(state->chartRows(), QAbstractItemModelTester::FailureReportingMode::Fatal, state.get());
        state->start(DashboardState::sourcesFrom(*container));
        return state;
    }
    // The projects list and the week's review have both been built from the database.
    bool loaded() {
        // Any status but loading counts, an error included, so this alone does not prove that the
        // projects were read well. The review must also hold a value.
        return container->read(projectsNotifierProvider).state().status != ViewStatus::loading &&
               container->read(dashboardWeeklyReviewProvider).review().has_value();
    }
    // Finds the role number by its name, since the numbers are the model's own business. An
    // unknown role gives an invalid QVariant, which converts to an empty string or to 0.
    static QVariant cell(KeyedListModel *model, int row, const char *role) {
        const QHash<int, QByteArray> roles = model->roleNames();
        for (auto it = roles.cbegin(); it != roles.cend(); ++it)
            if (it.value() == role)
                return model->data(model->index(row), it.key());
        return {};
    }
};

TEST_F(DashboardStateTest, AFreshInstallShowsZerosAndTheEmptyTexts) {
    auto state = startState();
    ASSERT_TRUE(until([&] { return loaded(); }));
    EXPECT_EQ(state->plannedText(), "0m");
    EXPECT_EQ(state->focusedText(), "0m");
    EXPECT_EQ(state->finishedText(), "0");
    EXPECT_EQ(state->planPercentText(), "0%");
    EXPECT_EQ(state->ringCaption(), "of plan");
    EXPECT_EQ(state->ringAccessibleName(), "0 percent of weekly plan");
    EXPECT_EQ(state->activeHeader(), "Active projects (0/3)");
    EXPECT_EQ(state->activeProjects()->count(), 0);
    EXPECT_EQ(state->chartRows()->count(), 0);
    EXPECT_FALSE(state->hasRelease());
    EXPECT_EQ(state->focusTitle(), "Focus timer");
    EXPECT_EQ(state->focusLine(), "0m tracked today");
    EXPECT_EQ(state->repositoriesCard(), QUrl(QStringLiteral("qrc:/Tovrin/Repos/qml/RepositorySnapshotCard.qml")))
        << "the repositories feature draws the card";
    EXPECT_TRUE(state->pendingApprovalsCard().isEmpty());
}

// Before the first reads land every card is loading, not a fresh install's zeros and empty texts.
TEST_F(DashboardStateTest, EveryCardLoadsUntilItsFirstReadsLand) {
    addProject("p1", "Tovrin Desktop");
    auto state = startState();
    // These checks must come before the first wait, while no read has been delivered. The project
    // is already stored, so a header without a count shows that loading is told apart from having
    // no projects.
    for (const int load : {state->weekLoad(), state->projectsLoad(), state->releaseLoad(), state->focusLoad()})
        EXPECT_EQ(load, LoadState::Loading);
    EXPECT_EQ(state->activeHeader(), "Active projects");
    ASSERT_TRUE(until([&] {
        return state->weekLoad() == LoadState::Ready && state->projectsLoad() == LoadState::Ready &&
               state->releaseLoad() == LoadState::Ready && state->focusLoad() == LoadState::Ready;
    }));
    EXPECT_EQ(state->activeHeader(), "Active projects (1/3)");
}

// Each source changes Home while it is shown, as the other screens would change the database.
TEST_F(DashboardStateTest, EveryCardFollowsItsLiveSource) {
    auto state = startState();
    ASSERT_TRUE(until([&] { return loaded(); }));

    addProject("p1", "Tovrin Desktop", "active", 0);
    addProject("p2", "Parked thing", "parked", 1);
    // Two projects are stored, but the parked one must not be listed, so the count settles at 1
    // and the header counts 1 as well.
    ASSERT_TRUE(until([&] { return state->activeProjects()->count() == 1; }));
    EXPECT_EQ(state->activeHeader(), "Active projects (1/3)");
    EXPECT_EQ(cell(state->activeProjects(), 0, "name").toString(), "Tovrin Desktop");

    addTask("t1", "p1", 1);
    addTask("t2", "p1", 2);
    addTask("t3", "p1", 3);
    addTask("t4", "p1", 4, true, at(4, 20));
    // One of four tasks is done, which gives 25% and leaves 3 open. That task, t4, was finished on
    // Monday April 20, the week before, so it counts towards the project's progress but not
    // towards this week's finished tasks.
    ASSERT_TRUE(until([&] { return cell(state->activeProjects(), 0, "donePercentText") == "25%"; }));
    const ProjectsState &projects = container->read(projectsNotifierProvider).state();
    // The expected health label is worked out from the projects notifier's own state, so the check
    // is that Home agrees with it, whatever the health happens to be.
    EXPECT_EQ(cell(state->activeProjects(), 0, "openText").toString(), "3 open");
    EXPECT_EQ(cell(state->activeProjects(), 0, "healthText").toString(),
              DashboardUsecases::healthLabel(projects.healthFor(*projects.byId("p1"))));

    finishTask("t1");
    ASSERT_TRUE(until([&] { return cell(state->activeProjects(), 0, "donePercentText") == "50%"; }));
    // Two of the four tasks are done by now, yet the figure is 1, because only t1 was finished
    // inside the current week.
    ASSERT_TRUE(until([&] { return state->finishedText() == "1"; })) << "a task finished this week";

    // 2 h planned on Monday, 3 h tracked: the plan is reached.
    addBlock("b1", "p1", 1, 9 * 60, 11 * 60);
    // The block is given in minutes of the day, 540 to 660, which makes 120 planned minutes.
    ASSERT_TRUE(until([&] { return state->plannedText() == "2h"; }));
    addSession("s1", "p1", at(4, 27, 9), at(4, 27, 12));
    ASSERT_TRUE(until([&] { return state->focusedText() == "3h"; }));
    // 180 tracked minutes against 120 planned would be 150%. Progress stops at 1.0, and the
    // caption changes from "of plan" to "Plan reached".
    EXPECT_EQ(state->planPercentText(), "100%");
    EXPECT_EQ(state->ringCaption(), "Plan reached");
    EXPECT_DOUBLE_EQ(state->planProgress(), 1.0);
    ASSERT_EQ(state->chartRows()->count(), 1);
    EXPECT_EQ(cell(state->chartRows(), 0, "minutesLine").toString(), "2h / 3h");
    // Both bars share one scale whose full length is the larger figure here, 180 minutes: planned
    // fills 120/180 of it and tracked fills all of it.
    EXPECT_DOUBLE_EQ(cell(state->chartRows(), 0, "plannedFraction").toDouble(), 120.0 / 180);
    EXPECT_DOUBLE_EQ(cell(state->chartRows(), 0, "trackedFraction").toDouble(), 1.0);
    EXPECT_EQ(cell(state->chartRows(), 0, "accessibleName").toString(),
              "Tovrin Desktop: 120 planned minutes, 180 actual minutes");

    // A session today, running, then stopped.
    addSession("s2", "p1", now.addSecs(-25 * 60), std::nullopt);
    // The session has no end, so its length runs up to now: it began 25 minutes ago and reads 25m.
    // Monday's three hours belong to the week but not to today, so they are left out.
    ASSERT_TRUE(until([&] { return state->focusRunning() && state->focusLine() == "25m tracked today"; }))
        << state->focusLine().toStdString();
    EXPECT_EQ(state->focusTitle(), "Focus session running");
    // No row changes here, only the clock. The line can reach 26m only if the open session is
    // measured again against the new time.
    now = now.addSecs(60);
    ASSERT_TRUE(until([&] { return state->focusLine() == "26m tracked today"; })) << "the minutes advance with the tick";
    stopSession("s2", now);
    ASSERT_TRUE(until([&] { return !state->focusRunning(); }));
    EXPECT_EQ(state->focusTitle(), "Focus timer");

    // A release last month, then a version whose target is next week.
    addVersion("v1", "p1", "1.0.0", std::nullopt, at(3, 29), at(3, 29));
    ASSERT_TRUE(until([&] { return state->hasRelease(); }));
    EXPECT_EQ(state->releaseTitle(), "Release 1.0.0");
    EXPECT_EQ(state->releaseLine(), QString::fromUtf8("Tovrin Desktop · Released"));
    EXPECT_TRUE(state->released());
    addVersion("v2", "p1", "1.1.0", at(5, 6), std::nullopt, at(4, 2));
    // The second version wins by its target, May 6, which is later than the first one's release on
    // March 29. Its update time, April 2, is not what the card shows.
    ASSERT_TRUE(until([&] { return state->releaseTitle() == "Release 1.1.0"; }));
    EXPECT_EQ(state->releaseLine(), QString::fromUtf8("Tovrin Desktop · Target May 6"));
    EXPECT_FALSE(state->released());
    EXPECT_EQ(state->releaseProjectId(), "p1");

    // Parking the project takes it, and its versions, off Home.
    exec(*db, QStringLiteral("UPDATE projects SET status = 'parked' WHERE id = 'p1'"));
    ASSERT_TRUE(until([&] { return state->activeProjects()->count() == 0; }));
    // Read without another wait: once the project list is empty the release must be gone too,
    // although both version rows are still stored.
    EXPECT_FALSE(state->hasRelease());
    EXPECT_EQ(state->activeHeader(), "Active projects (0/3)");
}

TEST_F(DashboardStateTest, ShowsTheCurrentWeekWhateverWeekTheReviewScreenWasLeftOn) {
    addProject("p1", "Tovrin Desktop");
    addSession("s1", "p1", at(4, 27, 9), at(4, 27, 10));   // this week
    addSession("s0", "p1", at(4, 20, 9), at(4, 20, 14));  // last week
    WeeklyReviewNotifier &reviewScreen = container->read(weeklyReviewNotifierProvider);
    reviewScreen.previousWeek();
    ASSERT_TRUE(until([&] { return reviewScreen.state().review.has_value(); }));
    // Last week's session runs from 9:00 to 14:00, which is 300 minutes. This proves that the
    // review screen really stands on another week before Home starts.
    ASSERT_EQ(reviewScreen.state().review->trackedMinutes, 300);

    auto state = startState();
    ASSERT_TRUE(until([&] { return loaded() && state->focusedText() == "1h"; }));
    // The first move came before Home was opened; this one comes while it shows, so both orders
    // are covered.
    reviewScreen.previousWeek();
    // Whatever the move set off has run and been delivered by then.
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_EQ(state->focusedText(), "1h");

    // Home's own review is kept for the run; Home opened again in a later week shows that week.
    state.reset();
    addSession("s2", "p1", at(5, 4, 9), at(5, 4, 9, 30));  // next week
    // Moves Wednesday April 29 to Wednesday May 6 while no state exists. The container still holds
    // the review built for the old week, so the new state has to bring it to the week of May 4,
    // where the only session lasts 30 minutes.
    now = now.addDays(7);
    state = startState();
    ASSERT_TRUE(until([&] { return state->focusedText() == "30m"; })) << state->focusedText().toStdString();
    EXPECT_EQ(container->read(dashboardWeeklyReviewProvider).weekStart(), QDate(2026, 5, 4));
}

// Home left open follows the clock: at midnight the focus card counts the new day, and on
// Monday the week card counts the new week, on the same state that was open before.
TEST_F(DashboardStateTest, HomeLeftOpenFollowsTheClockAcrossMidnightAndTheWeekBoundary) {
    // One crossing of a day's edge: the clock before and after it, the week and today figures
    // expected at each moment, and the Monday the review must stand on afterwards.
    struct Case {
        const char *name;
        QDateTime before;
        QDateTime after;
        const char *focusedBefore;
        const char *todayBefore;
        const char *focusedAfter;
        const char *todayAfter;
        QDate weekAfter;
    };
    // The week of April 27 holds s1 to s4: 1h + 2h + 30m + 1h = 4h 30m. Passing midnight into
    // Wednesday changes only today's figure, from the 2h of s2 to the 30m of s3. Passing into
    // Monday changes both, since s5 with its 45m is then the only session of the week and of the
    // day.
    const Case cases[] = {
        {"midnight inside the week", at(4, 28, 23, 50), at(4, 29, 0, 10), "4h 30m", "2h tracked today", "4h 30m",
         "30m tracked today", QDate(2026, 4, 27)},
        {"Sunday night into Monday", at(5, 3, 23, 50), at(5, 4, 0, 50), "4h 30m", "1h tracked today", "45m",
         "45m tracked today", QDate(2026, 5, 4)},
    };
    // The rows are stored once for both cases and never change, so a changed figure can come only
    // from the clock. The sessions s3 and s5 start exactly at midnight and belong wholly to the
    // new day.
    addProject("p1", "Tovrin Desktop");
    addSession("s1", "p1", at(4, 27, 9), at(4, 27, 10));        // Monday of this week
    addSession("s2", "p1", at(4, 28, 9), at(4, 28, 11));        // Tuesday
    addSession("s3", "p1", at(4, 29, 0, 0), at(4, 29, 0, 30));  // Wednesday, just after midnight
    addSession("s4", "p1", at(5, 3, 22), at(5, 3, 23));         // Sunday
    addSession("s5", "p1", at(5, 4, 0, 0), at(5, 4, 0, 45));    // next Monday
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        now = c.before;
        // Both cases share one container, whose week review is kept between states. The check lets
        // it catch up with the new time before the next state starts.
        ticker->check();
        auto state = startState();
        // The figures from before the edge must be on screen first; otherwise the wait further
        // down could pass without the open state having changed.
        ASSERT_TRUE(until([&] {
            return state->weekLoad() == LoadState::Ready && state->focusLoad() == LoadState::Ready &&
                   state->focusedText() == QLatin1String(c.focusedBefore) &&
                   state->focusLine() == QLatin1String(c.todayBefore);
        })) << state->focusedText().toStdString() << " / " << state->focusLine().toStdString();

        now = c.after;
        ticker->check();
        ASSERT_TRUE(until([&] {
            return state->focusLine() == QLatin1String(c.todayAfter) && state->focusedText() == QLatin1String(c.focusedAfter);
        })) << state->focusLine().toStdString() << " / " << state->focusedText().toStdString();
        EXPECT_EQ(container->read(dashboardWeeklyReviewProvider).weekStart(), c.weekAfter);
    }
}

// The versions streams are Home's own: one per active project while it shows, none after.
TEST_F(DashboardStateTest, VersionsStreamsLiveOnlyWhileHomeShows) {
    addProject("p1", "One");
    addProject("p2", "Two", "active", 1);
    // Weak pointers watch the streams without keeping them alive, so expired tells that the last
    // owner has let go.
    QList<std::weak_ptr<db::QueryStream<QList<ProjectVersion>>>> streams;
    QStringList watched;
    DashboardState::Sources sources = DashboardState::sourcesFrom(*container);
    auto inner = sources.versions;
    // Wraps the real source to record each request. The original function is captured by value,
    // because the member it came from is being replaced by this very lambda. The two lists are
    // captured by reference and are declared before the state, so they outlive it.
    sources.versions = [&, inner](const QString &projectId) {
        auto stream = inner(projectId);
        streams.append(stream);
        watched.append(projectId);
        return stream;
    };
    auto state = std::make_unique<DashboardState>();
    state->start(sources);
    ASSERT_TRUE(until([&] { return state->activeProjects()->count() == 2; }));
    // Requests follow the projects' sort order, so index 0 below is p1 and index 1 is p2.
    EXPECT_EQ(watched, QStringList({"p1", "p2"}));

    exec(*db, QStringLiteral("UPDATE projects SET status = 'archived' WHERE id = 'p2'"));
    ASSERT_TRUE(until([&] { return state->activeProjects()->count() == 1; }));
    EXPECT_TRUE(streams.at(1).expired()) << "a project no longer active is no longer watched";
    EXPECT_FALSE(streams.at(0).expired());
    exec(*db, QStringLiteral("UPDATE projects SET name = 'One renamed' WHERE id = 'p1'"));
    ASSERT_TRUE(until([&] { return cell(state->activeProjects(), 0, "name") == "One renamed"; }));
    // The rename delivers a new project list with the same ids. Still having two requests shows
    // that streams are matched by project id and not opened again for each list.
    EXPECT_EQ(watched.size(), 2) << "a rename keeps the stream";

    // The streams are checked straight after the reset with no wait between, so destroying the
    // state must itself release them.
    state.reset();
    for (const auto &stream : streams)
        EXPECT_TRUE(stream.expired());
}

// Data Home cannot choose: it draws it as it is, as plain values, without failing.
TEST_F(DashboardStateTest, OddDataStillDraws) {
    // Markup, an entity and a long run of letters, 508 characters in all. The state must hand the
    // name on unchanged, neither escaped nor cut.
    const QString longName = QStringLiteral("<b>Bold</b> &amp; ") + QString(490, QChar(u'x'));
    addProject("p1", longName);
    addVersion("v1", "p1", "0.1.0", std::nullopt, std::nullopt, at(4, 1));
    auto state = startState();
    ASSERT_TRUE(until([&] { return loaded() && state->hasRelease(); }));
    EXPECT_EQ(cell(state->activeProjects(), 0, "name").toString(), longName);
    // With neither a target nor a release date the version is still shown, and its line ends in
    // "Planned".
    EXPECT_EQ(state->releaseLine(), longName + QString::fromUtf8(" · Planned"));
    EXPECT_EQ(state->focusedText(), "0m");
    EXPECT_EQ(state->planPercentText(), "0%");

    // A session that ends before it starts is no stretch of time, not none: the cards that count
    // sessions say they could not be read, and the names and the release still draw.
    addSession("s1", "p1", at(4, 28, 10), at(4, 28, 9));
    EXPECT_TRUE(until([&] { return state->weekLoad() == LoadState::Failed && state->projectsLoad() == LoadState::Failed; }));
    EXPECT_EQ(state->projectsFailure(), "Focus sessions could not be read");
    EXPECT_EQ(cell(state->activeProjects(), 0, "name").toString(), longName);
    // Health is blank while the sessions cannot be read, instead of keeping the label from before
    // the failure.
    EXPECT_EQ(cell(state->activeProjects(), 0, "healthText").toString(), "");
    EXPECT_EQ(state->releaseLine(), longName + QString::fromUtf8(" · Planned"));
}

TEST_F(DashboardStateTest, OfferedCardsReachTheScreen) {
    // A source with a fixed address, put in place of the one from the container, to show that the
    // state takes the card from whichever source it is given.
    struct Offered : DashboardCardSource {
        QUrl card() const override { return QUrl(QStringLiteral("qrc:/Some/Card.qml")); }
    };
    DashboardState::Sources sources = DashboardState::sourcesFrom(*container);
    sources.repositoriesCard = std::make_shared<Offered>();
    DashboardState state;
    // The spy has to be connected before start, because the signal is expected during that call;
    // the count is read with no wait in between.
    QSignalSpy spy(&state, &DashboardState::cardsChanged);
    state.start(sources);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(state.repositoriesCard(), QUrl(QStringLiteral("qrc:/Some/Card.qml")));
    EXPECT_TRUE(state.pendingApprovalsCard().isEmpty());
}

} // namespace
} // namespace tovrin::test

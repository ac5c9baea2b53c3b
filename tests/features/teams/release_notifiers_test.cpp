/*
 * Drives the release notifiers through loads, requests, decisions and withdrawals, and checks both
 * what they show and what reached the server. Overlapping loads run against a hand-timed
 * repository; the account scenarios run against the fixture's server, whose call counts tell an
 * ignored action from one that was sent. Several accounts act in turn on one request, so a
 * notifier has to load before it can see what another account did. The view checks need neither,
 * as they turn a hand-built request straight into labels.
 */
#include "features/teams/domain/release_approval_usecases.h"
#include "features/teams/presentation/release_approval_view.h"
#include "features/teams/presentation/approval_chain_notifier.h"
#include "features/teams/presentation/release_notifiers.h"
#include "approval_fixture.h"
#include "support/patience.h"

#include <QAbstractItemModelTester>
#include <QCoro/QCoroSignal>
#include <QTimer>

#include <stdexcept>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The release controllers of one account, wired to each other as the program wires them.
struct ReleaseControllers {
    std::shared_ptr<PendingApprovalsNotifier> pending;
    std::shared_ptr<ProjectReleasesNotifier> project;
    // Each call builds a fresh notifier for the given id, so two pages never share state; both
    // still refresh the same pending and project notifiers.
    std::function<std::shared_ptr<ReleaseDetailNotifier>(QString)> detail;
};

// Answers each load only when the test opens its gate, so loads can end in any order. Every
// answer names the load it belongs to: "0" for the first, "1" for the second.
class GatedApprovals final : public ReleaseApprovalRepository {
public:
    // One timer for each load, in the order the loads were asked for: the index of a gate is also
    // the text its answer carries. Held by pointer, so a timer keeps its address when the vector
    // grows.
    std::vector<std::unique_ptr<QTimer>> gates;

    // A QCoro task runs as soon as it is called, up to its first real wait. The gate is therefore
    // in the list before the caller gets its task back, and starting the timer is what lets the
    // load finish.
    QCoro::Task<QString> gate() {
        gates.push_back(std::make_unique<QTimer>());
        QTimer *timer = gates.back().get();
        // Taken before the wait: by the time the timer fires, later loads may have added gates and
        // the size would name the wrong one.
        const QString n = QString::number(gates.size() - 1);
        timer->setSingleShot(true);
        co_await qCoro(timer, &QTimer::timeout);
        co_return n;
    }
    QCoro::Task<QList<ReleaseApproval>> fetchReleases(QString) override {
        auto waiting = gate();
        ReleaseApproval a;
        // The first load answers with id "r0", the second with "r1"; the test cuts off the "r" to
        // compare the bare number.
        a.id = QStringLiteral("r") + co_await waiting;
        co_return QList<ReleaseApproval>{a};
    }
    QCoro::Task<ReleaseApproval> fetchRelease(QString) override {
        auto waiting = gate();
        ReleaseApproval a;
        // The id stays the one the test asks for, so the load's number travels in versionName
        // instead.
        a.id = QStringLiteral("r1");
        a.versionName = co_await waiting;
        co_return a;
    }
    QCoro::Task<ApprovalChain> fetchChain(QString) override {
        auto waiting = gate();
        ApprovalStage s;
        s.name = co_await waiting;
        co_return ApprovalChain{{s}, true, {}};
    }
    // Answers at once and adds no gate, so the gate count reflects only the loads under test.
    QCoro::Task<QList<ReleaseApproval>> pending() override { co_return {}; }
    // With no co_await or co_return in them, this and the three below are ordinary functions: the
    // exception leaves at the call itself, not when a task is awaited.
    QCoro::Task<QList<ApprovalStage>> saveChain(QString, QList<ApprovalStage>) override { throw std::logic_error("not here"); }
    QCoro::Task<void> cancel(QString) override { throw std::logic_error("not here"); }
    QCoro::Task<ReleaseApproval> decide(QString, std::optional<QString>, ApprovalVerdict) override { throw std::logic_error("not here"); }
    QCoro::Task<ReleaseApproval> request(QString, QString, QString, QString, QString) override { throw std::logic_error("not here"); }
};

// Two loads of one notifier; the second ends first. Gives what the notifier showed after each.
template <class Notifier>
QStringList afterOverlappingLoads(Notifier &notifier, GatedApprovals &repository, const std::function<QString()> &shown) {
    QStringList seen;
    bool firstDone = false;
    bool secondDone = false;
    // Captures nothing, since a coroutine's frame does not keep its lambda alive; what it needs
    // comes in as parameters. The flag is set only once load() has ended, and the caller can drop
    // the returned task because the coroutine goes on by itself.
    const auto run = [](Notifier *n, bool &done) -> QCoro::Task<> {
        auto loading = n->load();
        co_await loading;
        done = true;
    };
    run(&notifier, firstDone);
    run(&notifier, secondDone);
    // Both loads must be waiting before a gate opens, or they would not overlap. A notifier that
    // skipped or queued the second load stops here, and the returned sentence shows up in the
    // failed comparison.
    if (repository.gates.size() != 2)
        return {QStringLiteral("two loads were not asked for")};
    // An interval of 0 fires on the next turn of the event loop, which qWaitFor runs while it
    // waits.
    repository.gates[1]->start(0);
    if (!QTest::qWaitFor([&] { return secondDone; }, kHangLimitMs))
        return {QStringLiteral("the second load did not end")};
    // The suffix makes a notifier that still counts itself as loading fail the comparison: the
    // newest load has ended, so the older one, still open, must not keep the flag up.
    seen.append(shown() + (notifier.state().isLoading ? QStringLiteral(" loading") : QString()));
    // Now the outdated answer arrives. Were it written, the list would read "1", "0" instead of
    // "1", "1".
    repository.gates[0]->start(0);
    if (!QTest::qWaitFor([&] { return firstDone; }, kHangLimitMs))
        return {QStringLiteral("the first load did not end")};
    seen.append(shown() + (notifier.state().isLoading ? QStringLiteral(" loading") : QString()));
    return seen;
}

} // namespace

TEST(OverlappingLoadsTest, OnlyTheNewestLoadWritesItsState) {
    const QStringList expected{QStringLiteral("1"), QStringLiteral("1")};
    {
        auto repository = std::make_shared<GatedApprovals>();
        ProjectReleasesNotifier::Dependencies deps;
        deps.service = std::make_shared<ReleaseApprovalService>(repository);
        ProjectReleasesNotifier releases(QStringLiteral("p1"), deps);
        // value(0) gives an empty request when the list is empty, so a load that wrote nothing
        // shows up as a mismatch, not as an access past the end.
        EXPECT_EQ(afterOverlappingLoads(releases, *repository, [&] { return releases.state().approvals.value(0).id.mid(1); }), expected)
            << "the project's requests";
    }
    {
        auto repository = std::make_shared<GatedApprovals>();
        ReleaseDetailNotifier::Dependencies deps;
        deps.service = std::make_shared<ReleaseApprovalService>(repository);
        ReleaseDetailNotifier detail(QStringLiteral("r1"), deps);
        EXPECT_EQ(afterOverlappingLoads(detail, *repository, [&] { return detail.state().approval ? detail.state().approval->versionName : QString(); }),
                  expected)
            << "one request";
    }
    {
        auto repository = std::make_shared<GatedApprovals>();
        ApprovalChainNotifier chain(QStringLiteral("p1"), std::make_shared<ReleaseApprovalService>(repository));
        EXPECT_EQ(afterOverlappingLoads(chain, *repository, [&] { return chain.state().chain.stages.value(0).name; }), expected)
            << "the approval steps";
    }
}

class ReleaseNotifiersTest : public ApprovalAccountsFixture {
protected:
    // Wires one account's notifiers over a single service. Without ownName the projectName lookup
    // answers nullopt, which stands for a project that has no name of its own to send.
    ReleaseControllers controllersOf(const TeamAccount &a, std::optional<QString> ownName = std::nullopt) {
        ReleaseControllers c;
        auto service = approvalsOf(a);
        c.pending = std::make_shared<PendingApprovalsNotifier>(service);
        ProjectReleasesNotifier::Dependencies deps;
        deps.service = service;
        // The project notifier holds the pending one, and nothing here points back, so the shared
        // pointers form no cycle.
        deps.refreshPending = [p = c.pending] { p->startLoad(); };
        deps.projectName = [ownName](QString) -> QCoro::Task<std::optional<QString>> { co_return ownName; };
        c.project = std::make_shared<ProjectReleasesNotifier>(kApprovalsProject, deps);
        // Checks the card model's signals and indexes on every change and aborts at the first
        // breach. The fixture keeps the tester, as it checks only while it exists.
        testers.push_back(std::make_unique<QAbstractItemModelTester>(c.project->cards(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        c.detail = [service, pending = c.pending, project = c.project](QString id) {
            ReleaseDetailNotifier::Dependencies d;
            d.service = service;
            // What waits on the account is read again whichever project the request belongs to;
            // the project's list is read only when the request is one of its own.
            d.refreshWaiting = [pending, project](QString projectId) {
                pending->startLoad();
                if (projectId == project->projectId())
                    project->startLoad();
            };
            return std::make_shared<ReleaseDetailNotifier>(id, d);
        };
        return c;
    }
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

TEST_F(ReleaseNotifiersTest, AVersionGoesUpIsSignedOffRejectedAndPutUpAgain) {
    setTwoSteps();
    ReleaseControllers maker_ = controllersOf(maker, QStringLiteral("Website"));
    ReleaseControllers lead_ = controllersOf(lead);
    ReleaseControllers owner_ = controllersOf(owner);

    // The contributor puts 1.2 up under the project's own name.
    EXPECT_EQ(await(maker_.project->requestNamed(QStringLiteral("  "), QStringLiteral("v12"), QStringLiteral("1.2"))),
              ReleaseApprovalUsecases::kNotesMissing);
    // Notes of nothing but spaces are turned down before anything is sent.
    EXPECT_EQ(server.callCount(kReleasesPost), 0);
    EXPECT_EQ(await(maker_.project->requestNamed(QStringLiteral("Fixes."), QStringLiteral("v12"), QStringLiteral("1.2"))), std::nullopt);
    EXPECT_EQ(bodyOf(kReleasesPost).value(QStringLiteral("projectName")).toString(), QStringLiteral("Website"));
    ASSERT_EQ(maker_.project->cards()->count(), 1) << "the list is read again";
    const ReleaseApproval request = *maker_.project->state().latestFor(QStringLiteral("v12"));
    EXPECT_FALSE(request.canDecide);

    // The approver sees it waiting and approves step 1; a second Approve meanwhile sends nothing.
    await(lead_.pending->load());
    ASSERT_EQ(lead_.pending->state().approvals.size(), 1);
    auto detail = lead_.detail(request.id);
    await(detail->load());
    server.hold(kDecisionPost);
    // Not awaited yet: the call runs until its request is held at the server, which leaves the
    // action open for the second Approve.
    auto approving = detail->decide(ApprovalVerdict::approve);
    waitForHeld(kDecisionPost);
    EXPECT_EQ(detail->pendingAction(), QStringLiteral("approve"));
    // An ignored action gives nullopt, just as a successful one does, so only the call count below
    // proves that nothing was sent.
    EXPECT_EQ(await(detail->decide(ApprovalVerdict::approve)), std::nullopt);
    server.release(kDecisionPost);
    EXPECT_EQ(await(std::move(approving)), std::nullopt);
    EXPECT_EQ(server.callCount(kDecisionPost), 1);
    EXPECT_EQ(detail->state().approval->currentStage, 1) << "the reply is kept without another read";
    // The one read is the load() before the decision; a second would mean the page fetched again
    // what the reply already held.
    EXPECT_EQ(server.callCount(kReleaseGet), 1);
    // The refresh is started without being awaited, so the list empties some time after decide()
    // has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lead_.pending->state().approvals.isEmpty(); }, kHangLimitMs)) << "what waits is read again";

    // The owner rejects step 2 with a reason, from the project's list.
    await(owner_.project->load());
    EXPECT_EQ(await(owner_.project->decide(request.id, ApprovalVerdict::reject, QStringLiteral("   "))), ReleaseApprovalUsecases::kReasonMissing);
    EXPECT_EQ(await(owner_.project->decide(request.id, ApprovalVerdict::reject, QStringLiteral("Changelog is missing"))), std::nullopt);
    const ReleaseApproval rejected = *owner_.project->state().latestFor(QStringLiteral("v12"));
    EXPECT_EQ(rejected.status, ApprovalStatus::rejected);
    EXPECT_EQ(ReleaseApprovalView::detail(rejected).value(QStringLiteral("canPutUpAgain")).toBool(), true);

    // Put up again: the newest request of the version is the one the server lists first.
    await(maker_.project->load());
    EXPECT_EQ(await(maker_.project->requestNamed(QStringLiteral("Fixes, with a changelog."), QStringLiteral("v12"), QStringLiteral("1.2"))),
              std::nullopt);
    // The rejected request stays in the list beside the new one, which is why latestFor has to
    // choose between two of the same version.
    ASSERT_EQ(maker_.project->state().approvals.size(), 2);
    EXPECT_EQ(maker_.project->state().latestFor(QStringLiteral("v12"))->status, ApprovalStatus::pending);

    // Withdrawing from the request page reads it again and says so.
    auto mine = maker_.detail(maker_.project->state().approvals.first().id);
    await(mine->load());
    EXPECT_EQ(await(mine->cancel()), std::nullopt);
    EXPECT_EQ(mine->state().approval->status, ApprovalStatus::cancelled);
    EXPECT_EQ(mine->approval().value(QStringLiteral("statusLabel")).toString(), QStringLiteral("Withdrawn"));
}

TEST_F(ReleaseNotifiersTest, ANameOnlyShownIsNeverSentAsTheProjectsName) {
    ReleaseControllers c = controllersOf(maker);
    EXPECT_EQ(await(c.project->requestNamed(QStringLiteral("Notes"), QStringLiteral("v1"), QStringLiteral("1.0"))), std::nullopt);
    // A missing key also reads as an empty string here, so the check holds whether the field is
    // left out or sent empty.
    EXPECT_EQ(bodyOf(kReleasesPost).value(QStringLiteral("projectName")).toString(), QString());
}

TEST_F(ReleaseNotifiersTest, OneActionAtATimeAndFailuresLeaveTheListAsItWas) {
    setTwoSteps();
    const ReleaseApproval request = putUp();
    ReleaseControllers c = controllersOf(lead);
    await(c.project->load());
    server.hold(kDecisionPost);
    auto approving = c.project->decide(request.id, ApprovalVerdict::approve);
    waitForHeld(kDecisionPost);
    // A different action is blocked too: the lock covers the whole project notifier, not just a
    // repeated Approve.
    EXPECT_EQ(await(c.project->cancel(request.id)), std::nullopt) << "ignored while another action runs";
    EXPECT_EQ(server.callCount(kReleaseDelete), 0);
    server.release(kDecisionPost);
    EXPECT_EQ(await(std::move(approving)), std::nullopt);
    EXPECT_TRUE(c.project->pendingAction().isEmpty());

    const QList<ReleaseApproval> before = c.project->state().approvals;
    server.failWithStatus(kDecisionPost, 403, R"({"message": "This step does not wait on you."})");
    EXPECT_EQ(await(c.project->decide(request.id, ApprovalVerdict::approve)), QStringLiteral("This step does not wait on you."));
    EXPECT_EQ(c.project->state().approvals, before);
    // A refused action hands its text to the caller and leaves message() empty; message() is where
    // a failed load reports, as the next step shows.
    EXPECT_TRUE(c.project->message().isEmpty());

    server.failWithStatus(kReleasesGet, 500);
    await(c.project->load());
    EXPECT_EQ(c.project->message(), ReleaseApprovalService::kReleasesFailed);
    EXPECT_EQ(c.project->state().approvals, before) << "a failed load keeps the list read last";
}

TEST_F(ReleaseNotifiersTest, AnIdNotShapedLikeOneIsNeverAskedFor) {
    ReleaseControllers c = controllersOf(lead);
    // A path that climbs, an id with a query, an empty one, and 129 plain letters, where only the
    // length can be at fault. None may become part of a request's address.
    for (const QString &id : {QStringLiteral("../projects/p1"), QStringLiteral("r1?x=1"), QStringLiteral(""), QString(129, u'a')}) {
        auto detail = c.detail(id);
        await(detail->load());
        EXPECT_FALSE(detail->isLoading()) << id.toStdString();
        EXPECT_FALSE(detail->hasApproval());
        EXPECT_EQ(await(detail->decide(ApprovalVerdict::approve)), std::nullopt);
    }
    // Counted before the next id, which is shaped well enough to be asked for.
    EXPECT_EQ(server.callCount(kReleaseGet), 0);
    EXPECT_EQ(server.callCount(kDecisionPost), 0);

    auto missing = c.detail(QStringLiteral("rel-404"));
    await(missing->load());
    EXPECT_FALSE(missing->hasApproval());
    EXPECT_EQ(missing->message(), QStringLiteral("That release request does not exist."));
}

TEST(ReleaseApprovalViewTest, TheCardAndPageSayWhereARequestStands) {
    ReleaseApproval r;
    r.id = QStringLiteral("r1");
    r.versionName = QStringLiteral("1.2");
    r.projectName = QStringLiteral("<b>Site</b>");
    // Counted from zero: 1 is the second of the three stages and reads "Step 2 of 3".
    r.currentStage = 1;
    r.approvals = 1;
    r.required = 2;
    r.stages = {StageProgress{QStringLiteral("A"), {}, StageState::done, {}}, StageProgress{QStringLiteral("B"), {}, StageState::current, {}},
                StageProgress{QStringLiteral("C"), {}, StageState::waiting, {}}};
    r.pendingOn = {ApprovalPerson{QStringLiteral("a@x.io"), std::nullopt}};
    QVariantMap card = ReleaseApprovalView::card(r, true);
    // Markup in a project name comes through unchanged, so whatever shows the title has to treat
    // it as plain text.
    EXPECT_EQ(card.value(QStringLiteral("title")).toString(), QStringLiteral("1.2 · <b>Site</b>"));
    EXPECT_EQ(card.value(QStringLiteral("labels")).toString(), QStringLiteral("Step 2 of 3 · 1 of 2 approvals"));
    EXPECT_EQ(card.value(QStringLiteral("statusLabel")).toString(), QStringLiteral("Waiting"));
    EXPECT_EQ(ReleaseApprovalView::detail(r).value(QStringLiteral("hint")).toString(), QStringLiteral("Waiting on a@x.io"));

    // The status itself is untouched: being stalled alone turns "Waiting" into "Stuck" and
    // replaces the hint.
    r.stalled = true;
    QVariantMap stuck = ReleaseApprovalView::detail(r);
    EXPECT_EQ(stuck.value(QStringLiteral("statusLabel")).toString(), QStringLiteral("Stuck"));
    EXPECT_EQ(stuck.value(QStringLiteral("statusTone")).toString(), QStringLiteral("warning"));
    EXPECT_EQ(stuck.value(QStringLiteral("summary")).toString(), QStringLiteral("Nobody left who can approve this step"));
    EXPECT_EQ(stuck.value(QStringLiteral("hint")).toString(),
              QStringLiteral("Nobody left on this project can approve this step. A maintainer can change the steps or withdraw it."));
    r.canDecide = true;
    EXPECT_TRUE(ReleaseApprovalView::detail(r).value(QStringLiteral("hint")).toString().isEmpty()) << "who may decide gets buttons instead";

    // stalled and canDecide are still set from the steps above, so this also shows that a final
    // status outranks them: the tone is "error", not "warning".
    r.status = ApprovalStatus::rejected;
    r.decisions = {ApprovalDecision{ApprovalPerson{QStringLiteral("o@x.io"), QStringLiteral("Olive")}, ApprovalVerdict::reject,
                                    QDateTime::currentDateTime(), QStringLiteral("No changelog")}};
    const QVariantMap rejected = ReleaseApprovalView::detail(r);
    EXPECT_EQ(rejected.value(QStringLiteral("summary")).toString(), QStringLiteral("Rejected by Olive · o@x.io"));
    EXPECT_EQ(rejected.value(QStringLiteral("statusTone")).toString(), QStringLiteral("error"));
    const QVariantMap decision = rejected.value(QStringLiteral("decisions")).toList().first().toMap();
    EXPECT_EQ(decision.value(QStringLiteral("line")).toString(), QStringLiteral("Olive · o@x.io · Rejected · Today"));
    EXPECT_EQ(decision.value(QStringLiteral("reason")).toString(), QStringLiteral("No changelog"));
    EXPECT_TRUE(rejected.value(QStringLiteral("hint")).toString().isEmpty());
    EXPECT_EQ(ReleaseApprovalView::statusLabel(ApprovalStatus::approved, true), QStringLiteral("Approved"));
}

TEST_F(ReleaseNotifiersTest, AnActionThatThrowsNeverLeavesTheProjectsActionsLocked) {
    setTwoSteps();
    ProjectReleasesNotifier::Dependencies deps;
    deps.service = approvalsOf(maker);
    deps.projectName = [](QString) -> QCoro::Task<std::optional<QString>> {
        throw std::runtime_error("the database is closed");
        // Never reached, but it makes the lambda a coroutine. The exception is then stored in the
        // task and rethrown where the notifier awaits the name, in the middle of the action.
        co_return std::nullopt;
    };
    ProjectReleasesNotifier releases(kApprovalsProject, deps);
    await(releases.load());
    // The exception reaches the caller instead of becoming a message, and the action's mark must
    // be cleared on that way out as well.
    EXPECT_THROW(await(releases.requestNamed(QStringLiteral("Fixes."), QStringLiteral("v12"), QStringLiteral("1.2"))), std::runtime_error);
    EXPECT_EQ(releases.pendingAction(), QString()) << "the next action can run";
    // The name is looked up before the request is posted, so a failed lookup leaves nothing at the
    // server.
    EXPECT_EQ(server.callCount(kReleasesPost), 0);
}

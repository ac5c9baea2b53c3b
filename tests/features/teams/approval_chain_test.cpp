#include "features/teams/domain/approval_chain_edits.h"
#include "features/teams/domain/release_approval_usecases.h"
#include "features/teams/presentation/approval_chain_notifier.h"
#include "approval_fixture.h"

#include <QAbstractItemModelTester>

using namespace tovrin;
using namespace tovrin::test;

namespace {

QStringList chainNames(const QList<ApprovalStage> &stages) {
    QStringList names;
    for (const ApprovalStage &s : stages)
        names.append(s.name);
    return names;
}

// Names equal to the original positions make a reordered list readable in the expectations: 2, 1,
// 3 means that the first two changed places.
QList<ApprovalStage> threeChainSteps() {
    QList<ApprovalStage> stages;
    for (const char *name : {"1", "2", "3"}) {
        ApprovalStage s;
        s.name = QString::fromLatin1(name);
        stages.append(s);
    }
    return stages;
}

} // namespace

TEST(ApprovalChainEditsTest, EachEditGivesTheWholeNewListOrNothing) {
    const QList<ApprovalStage> stages = threeChainSteps();
    // A move is refused when either end lies outside the list. Position 0 by -1 and position 2 by
    // 1 have no target, and position 5 has no step to move.
    struct Move {
        int position;
        int delta;
        std::optional<QStringList> expected;
    };
    const Move moves[] = {
        {1, -1, QStringList{"2", "1", "3"}},
        {1, 1, QStringList{"1", "3", "2"}},
        {0, -1, std::nullopt},
        {2, 1, std::nullopt},
        {5, -1, std::nullopt},
    };
    for (const Move &m : moves) {
        const auto moved = ApprovalChainEdits::moved(stages, m.position, m.delta);
        EXPECT_EQ(moved ? std::optional<QStringList>(chainNames(*moved)) : std::nullopt, m.expected) << m.position << " by " << m.delta;
    }
    EXPECT_EQ(chainNames(*ApprovalChainEdits::removed(stages, 0)), (QStringList{"2", "3"}));
    EXPECT_FALSE(ApprovalChainEdits::removed(stages, 3));
    ApprovalStage edited;
    edited.name = QStringLiteral("QA");
    EXPECT_EQ(chainNames(*ApprovalChainEdits::replaced(stages, 1, edited)), (QStringList{"1", "QA", "3"}));
    // Adding cannot fail, so it returns a plain list, while the edits that take a position return
    // an optional that is empty for a bad one.
    EXPECT_EQ(chainNames(ApprovalChainEdits::added(stages, edited)), (QStringList{"1", "2", "3", "QA"}));
}

TEST(StageEditorRulesTest, TheCountIsOfferedWithinItsBoundAndAPeopleStepSavesWithinItsPeople) {
    struct Bound {
        StageKind kind;
        int chosen;
        int members;
        int expected;
    };
    // For a people step the bound is the number of people chosen, for a role step the number of
    // members: 2 chosen among 5 give 2 and 5. It does not drop below 1, even with nobody chosen or
    // no members.
    for (const Bound &b : {Bound{StageKind::people, 2, 5, 2}, Bound{StageKind::people, 0, 5, 1}, Bound{StageKind::role, 2, 5, 5},
                           Bound{StageKind::role, 0, 0, 1}})
        EXPECT_EQ(StageEditorRules::upperBound(b.kind, b.chosen, b.members), b.expected);
    EXPECT_EQ(StageEditorRules::shownCount(3, 1), 1) << "a role step of 3 on a team not loaded yet shows 1";
    // The shown count is held between 1 and the bound, so -4 becomes 1 and 1000000 becomes 3.
    EXPECT_EQ(StageEditorRules::shownCount(-4, 3), 1);
    EXPECT_EQ(StageEditorRules::shownCount(1000000, 3), 3);

    // A count of 5 is cut to the 2 people listed. The owner role is passed in as well, to show
    // that a people step does not keep it.
    const ApprovalStage people = StageEditorRules::build(2, QStringLiteral(" QA "), StageKind::people, ProjectRole::owner,
                                                         {QStringLiteral("u1"), QStringLiteral("u2")}, 5);
    EXPECT_EQ(people.required, 2);
    EXPECT_EQ(people.name, QStringLiteral("QA"));
    EXPECT_EQ(people.index, 2);
    EXPECT_FALSE(people.minimumRole) << "only the chosen kind's values are saved";
    // With nobody listed the clamp still leaves 1, not 0.
    const ApprovalStage nobody = StageEditorRules::build(0, QString(), StageKind::people, ProjectRole::owner, {}, 3);
    EXPECT_EQ(nobody.required, 1);
    EXPECT_TRUE(nobody.userIds.isEmpty());
    // A blank name is replaced by one made from the index plus one, so index 0 gives "Stage 1".
    // The listed person is dropped because this is a role step.
    const ApprovalStage role = StageEditorRules::build(0, QStringLiteral("   "), StageKind::role, ProjectRole::owner,
                                                       {QStringLiteral("u1")}, 3);
    EXPECT_EQ(role.required, 3) << "a role step keeps its count unclamped";
    EXPECT_EQ(role.name, QStringLiteral("Stage 1"));
    EXPECT_EQ(role.minimumRole, ProjectRole::owner);
    EXPECT_TRUE(role.userIds.isEmpty());
    // Names are cut at 60 characters; 61 is the shortest input that shows it.
    EXPECT_EQ(StageEditorRules::build(0, QString(61, u'x'), StageKind::role, ProjectRole::owner, {}, 1).name.size(), 60);

    const QStringList chosen{QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("u1")};
    EXPECT_EQ(StageEditorRules::toggled(chosen, QStringLiteral("u1")), QStringList{QStringLiteral("u2")}) << "every copy goes";
    // The first call adds u3 and the second takes it out again, which leaves the starting list.
    EXPECT_EQ(StageEditorRules::toggled(StageEditorRules::toggled({QStringLiteral("u2")}, QStringLiteral("u3")), QStringLiteral("u3")),
              QStringList{QStringLiteral("u2")});
}

// The steps page's controller against the stand-in, as the owner and as a contributor.
class ApprovalChainNotifierTest : public ApprovalAccountsFixture {
protected:
    std::shared_ptr<ApprovalChainNotifier> chainOf(const TeamAccount &a) {
        auto notifier = std::make_shared<ApprovalChainNotifier>(kApprovalsProject, approvalsOf(a));
        // The tester watches the model's signals and, in this mode, aborts the run on an
        // inconsistent change. It is a member so that it outlives this function and also covers
        // the loads and saves that follow.
        tester = std::make_unique<QAbstractItemModelTester>(notifier->stages(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        return notifier;
    }
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(ApprovalChainNotifierTest, AChangeSendsTheWholeListAndReadsTheChainAgain) {
    auto chain = chainOf(owner);
    EXPECT_TRUE(chain->state().isLoading);
    await(chain->load());
    EXPECT_FALSE(chain->isLoading());
    EXPECT_TRUE(chain->isEmpty());
    EXPECT_TRUE(chain->canAdd());

    QList<ApprovalStage> stages;
    // Seven and then eight steps sit on both sides of the limit that canAdd() applies.
    for (int i = 0; i < 7; ++i)
        stages.append(roleStage(QStringLiteral("Step %1").arg(i + 1), ProjectRole::maintainer));
    EXPECT_EQ(await(chain->save(stages)).verdict, ChainSaveVerdict::saved);
    EXPECT_EQ(chain->stages()->count(), 7);
    EXPECT_TRUE(chain->canAdd()) << "seven steps: one more may be added";
    stages.append(roleStage(QStringLiteral("Step 8"), ProjectRole::owner));
    EXPECT_EQ(await(chain->save(stages)).verdict, ChainSaveVerdict::saved);
    EXPECT_FALSE(chain->canAdd()) << "eight steps: no more";
    // One read comes from load() and one from each of the two saves. None comes before a save, so
    // save() does not compare with the server first, unlike saveEdit().
    EXPECT_EQ(server.callCount(kChainGet), 3) << "each save reads the chain again";

    // Moving the second step earlier sends 2, 1, 3, …
    await(chain->save(*ApprovalChainEdits::moved(chain->state().chain.stages, 1, -1)));
    QStringList sent;
    for (const QJsonValue &v : bodyOf(kChainPut).value(QStringLiteral("stages")).toArray())
        sent.append(v.toObject().value(QStringLiteral("name")).toString());
    EXPECT_EQ(sent.mid(0, 3), (QStringList{"Step 2", "Step 1", "Step 3"}));
    EXPECT_EQ(chain->stage(0).value(QStringLiteral("name")).toString(), QStringLiteral("Step 2"));
}

TEST_F(ApprovalChainNotifierTest, ASaveAskedForWhileAnotherRunsIsDroppedSilently) {
    auto chain = chainOf(owner);
    await(chain->load());
    // Holding the PUT keeps the first save in flight, so the second one is certain to meet it.
    // Without the hold the first could finish before the second starts.
    server.hold(kChainPut);
    auto first = chain->save({roleStage(QStringLiteral("Leads"), ProjectRole::maintainer)});
    waitForHeld(kChainPut);
    EXPECT_TRUE(chain->isSaving());
    EXPECT_EQ(await(chain->save({roleStage(QStringLiteral("Other"), ProjectRole::owner)})).verdict, ChainSaveVerdict::dropped);
    server.release(kChainPut);
    EXPECT_EQ(await(std::move(first)).verdict, ChainSaveVerdict::saved);
    // A single PUT shows that the dropped save was not queued and sent later.
    EXPECT_EQ(server.callCount(kChainPut), 1);
    EXPECT_FALSE(chain->isSaving());
    EXPECT_EQ(chain->state().chain.stages.first().name, QStringLiteral("Leads"));
}

TEST_F(ApprovalChainNotifierTest, FailuresKeepTheChainShownAndSayWhy) {
    setTwoSteps();
    auto chain = chainOf(maker);
    await(chain->load());
    EXPECT_FALSE(chain->canConfigure());
    EXPECT_FALSE(chain->canAdd());
    EXPECT_EQ(chain->stages()->count(), 2);
    EXPECT_EQ(chain->stages()->data(chain->stages()->index(0), Qt::UserRole + 2).toString(), QStringLiteral("Any maintainer"))
        << "an empty server description gives the generated one";

    // An empty list is a complete chain too, one with no steps, so this asks the server to remove
    // both. The account may not configure the chain and is refused.
    const ChainSaveResult refused = await(chain->save({}));
    EXPECT_EQ(refused.verdict, ChainSaveVerdict::failed);
    EXPECT_EQ(refused.error, QStringLiteral("Only a maintainer or the owner can set the approval steps."));
    EXPECT_TRUE(chain->message().isEmpty()) << "a save's failure goes to its caller, not the page";
    EXPECT_EQ(chain->stages()->count(), 2);

    // Bad replies: nine steps and odd counts are shown as the server gave them; a wrong type fails the load.
    QJsonArray nine;
    // Step 0 gets -3 and the others 1000000, so that counts below and above a sensible range both
    // pass through the model.
    for (int i = 0; i < 9; ++i)
        nine.append(QJsonObject{{"name", QStringLiteral("<b>S%1</b>").arg(i)}, {"kind", "mystery"}, {"required", i == 0 ? -3 : 1000000}});
    // canConfigure is true in this body, so the refusal to add further down can only come from the
    // nine steps, not from the account's rights.
    server.failWithBody(kChainGet, QJsonDocument(QJsonObject{{"stages", nine}, {"canConfigure", true}}).toJson());
    await(chain->load());
    EXPECT_EQ(chain->stages()->count(), 9);
    EXPECT_FALSE(chain->canAdd()) << "a chain past the limit offers no more";
    // A kind this version does not know is never opened in the editor as a role step.
    EXPECT_TRUE(chain->stage(0).isEmpty());
    EXPECT_FALSE(chain->stages()->data(chain->stages()->index(0), Qt::UserRole + 5).toBool());
    // A number where the name should be text makes the whole reply unusable. The load reports it
    // and leaves the previous nine steps in the model.
    server.failWithBody(kChainGet, R"({"stages": [{"name": 7}]})");
    await(chain->load());
    EXPECT_EQ(chain->message(), ReleaseApprovalService::kChainFailed);
    EXPECT_EQ(chain->stages()->count(), 9) << "the chain read last stays";
}

TEST_F(ApprovalChainNotifierTest, ASavedChainStandsWhenTheReloadAfterItFails) {
    auto chain = chainOf(owner);
    await(chain->load());
    // Only the GET fails, so the PUT goes through. The save must still count as saved, because the
    // server has taken the list; the failed reload shows up in message() instead.
    server.failWithStatus(kChainGet, 500);
    ASSERT_EQ(await(chain->save({roleStage(QStringLiteral("Leads"), ProjectRole::maintainer)})).verdict, ChainSaveVerdict::saved);
    EXPECT_EQ(chain->message(), ReleaseApprovalService::kChainFailed);
    ASSERT_EQ(chain->stages()->count(), 1) << "the saved steps are shown, not the list from before";
    EXPECT_EQ(chain->state().chain.stages.first().name, QStringLiteral("Leads"));

    // The next edit starts from them: the saved step is not dropped.
    ASSERT_EQ(await(chain->save(ApprovalChainEdits::added(chain->state().chain.stages, roleStage(QStringLiteral("QA"), ProjectRole::owner))))
                  .verdict,
              ChainSaveVerdict::saved);
    QStringList sent;
    for (const QJsonValue &v : bodyOf(kChainPut).value(QStringLiteral("stages")).toArray())
        sent.append(v.toObject().value(QStringLiteral("name")).toString());
    EXPECT_EQ(sent, (QStringList{"Leads", "QA"}));
}

// The server takes the chain whole, so an edit made on the steps as shown must not send them over
// a change another device saved meanwhile: that change is shown instead and nothing is sent.
TEST_F(ApprovalChainNotifierTest, AnEditNeverOverwritesStepsChangedOnAnotherDevice) {
    auto chain = chainOf(owner);
    await(chain->load());
    const QList<ApprovalStage> shown = chain->state().chain.stages;
    // Takes the list to edit as an argument, so the same change can be made first on the outdated
    // steps and then on the current ones.
    const auto edit = [&](const QList<ApprovalStage> &on) {
        return ApprovalChainEdits::added(on, roleStage(QStringLiteral("QA"), ProjectRole::owner));
    };
    // Saves through the service directly, so the notifier does not hear of it and still shows the
    // empty chain. The PUT count is taken after this, so that this save is not part of it.
    ASSERT_TRUE(await(approvalsOf(owner)->saveChain(kApprovalsProject, {roleStage(QStringLiteral("Legal"), ProjectRole::owner)})).ok());
    const int puts = server.callCount(kChainPut);

    // saveEdit() also gets the list the edit started from. It reads the chain again and finds
    // Legal where that list was empty, so it stops before the PUT and shows what it read.
    const ChainSaveResult stale = await(chain->saveEdit(shown, edit(shown)));
    EXPECT_EQ(stale.verdict, ChainSaveVerdict::failed);
    EXPECT_EQ(stale.error, ApprovalChainNotifier::kChangedMeanwhile);
    EXPECT_EQ(server.callCount(kChainPut), puts) << "nothing is sent over the other device's steps";
    ASSERT_EQ(chain->stages()->count(), 1);
    EXPECT_EQ(chain->state().chain.stages.first().name, QStringLiteral("Legal")) << "the steps as they are now are shown";
    // The stopped save must clear this flag; otherwise the repeated edit below would be dropped as
    // a second save.
    EXPECT_FALSE(chain->isSaving());

    // Made again on the steps now shown, the edit goes out on top of them.
    const QList<ApprovalStage> now = chain->state().chain.stages;
    ASSERT_EQ(await(chain->saveEdit(now, edit(now))).verdict, ChainSaveVerdict::saved);
    QStringList sent;
    for (const QJsonValue &v : bodyOf(kChainPut).value(QStringLiteral("stages")).toArray())
        sent.append(v.toObject().value(QStringLiteral("name")).toString());
    EXPECT_EQ(sent, (QStringList{"Legal", "QA"}));

    // A chain that cannot be read again sends nothing either.
    server.failWithStatus(kChainGet, 500);
    const QList<ApprovalStage> last = chain->state().chain.stages;
    const int before = server.callCount(kChainPut);
    EXPECT_EQ(await(chain->saveEdit(last, edit(last))).verdict, ChainSaveVerdict::failed);
    EXPECT_EQ(server.callCount(kChainPut), before);
}

TEST_F(ApprovalChainNotifierTest, NothingCanBeChangedUntilAChainWasRead) {
    auto chain = chainOf(owner);
    // The failure is set before the first load, so there is no earlier chain to fall back on. Even
    // the owner gets no rights until a read has succeeded.
    server.failWithStatus(kChainGet, 500);
    await(chain->load());
    EXPECT_FALSE(chain->loaded());
    EXPECT_FALSE(chain->canConfigure());
    EXPECT_FALSE(chain->canAdd());
    server.clearFailure(kChainGet);
    await(chain->load());
    EXPECT_TRUE(chain->loaded());
    EXPECT_TRUE(chain->canAdd());
}

// The bytes the server receives: a step of an unknown kind goes back exactly as the server wrote
// it when another step is added, and again as the save's reply gave it.
TEST_F(ApprovalChainNotifierTest, AStepOfAnUnknownKindReachesTheServerAsItCame) {
    // The member order, the uneven spaces and a 30-digit integer that a double cannot hold exactly
    // would not survive parsing and writing again. Matching bytes therefore show that the original
    // text is passed on.
    const QByteArray board = R"({"seats":["u2","u1"], "kind":"quorum", "name":"Board", "of":123456789012345678901234567890})";
    server.failWithBody(kChainGet, R"({"canConfigure": true, "stages": [)" + board + "]}");
    auto chain = chainOf(owner);
    await(chain->load());
    ASSERT_EQ(chain->stages()->count(), 1);
    // The reply to the save names the board step alone, without QA. The second save therefore
    // starts from one step again, and adding QA must give the same body as the first time.
    server.failWithBody(kChainPut, R"({"stages": [)" + board + "]}");
    ASSERT_EQ(await(chain->save(ApprovalChainEdits::added(chain->state().chain.stages, roleStage(QStringLiteral("QA"), ProjectRole::owner))))
                  .verdict,
              ChainSaveVerdict::saved);
    // A step of a known kind is written compactly, with its members in this order. The body is
    // compared as bytes, so a different order would fail even if the JSON meant the same.
    const QByteArray qa = R"({"name":"QA","kind":"role","required":1,"minimumRole":"owner"})";
    EXPECT_EQ(server.lastRequest(kChainPut)->body, R"({"stages":[)" + board + ',' + qa + "]}");
    ASSERT_EQ(await(chain->save(ApprovalChainEdits::added(chain->state().chain.stages, roleStage(QStringLiteral("QA"), ProjectRole::owner))))
                  .verdict,
              ChainSaveVerdict::saved);
    EXPECT_EQ(server.lastRequest(kChainPut)->body, R"({"stages":[)" + board + ',' + qa + "]}") << "from the save's reply";
}

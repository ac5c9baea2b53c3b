/*
 * Takes release requests through their approval steps and checks what the service returns as well
 * as the bytes that reach the server. approvals() stacks a service on a repository on a client
 * over one account's connection, so a call acts as the account it was given. A new stack is built
 * for each use in the long first test, so what one account did reaches the next only through the
 * server. The order there matters: the steps are saved first, then a version is requested, decided
 * and put up again. The other tests pin the sentences for failed calls and the member order of two
 * sharing requests.
 */
#include "features/teams/data/api_release_approval_repository.h"
#include "features/teams/domain/release_approval_service.h"
#include "features/teams/domain/release_approval_usecases.h"
#include "team_fixture.h"

using namespace tovrin;
using namespace tovrin::test;

namespace {

const QString kApprovalProject = QStringLiteral("p1");
const QString kRequests = QStringLiteral("POST /api/v1/tovrin/projects/:projectId/releases");
const QString kDecision = QStringLiteral("POST /api/v1/tovrin/releases/:id/decision");
const QString kChain = QStringLiteral("GET /api/v1/tovrin/projects/:projectId/approval-chain");
const QString kPending = QStringLiteral("GET /api/v1/tovrin/releases/pending");

// Release approvals of three accounts on the stand-in: the owner sets the steps, a contributor
// puts a version up, a maintainer signs it off.
class ReleaseApprovalServiceTest : public TeamFixture {
protected:
    void SetUp() override {
        owner = account(QStringLiteral("owner@example.com"), QStringLiteral("Olive"));
        maker = account(QStringLiteral("maker@example.com"), QStringLiteral("Max"));
        lead = account(QStringLiteral("lead@example.com"), QStringLiteral("Lee"));
        syncProject(owner, kApprovalProject, QStringLiteral("Website"));
        // The roles matter to the first test: a contributor can ask for approval but not set the
        // steps, and a maintainer meets the least role of the first step. The project has to be
        // synced before anyone can be invited to it.
        join(maker, ProjectRole::contributor);
        join(lead, ProjectRole::maintainer);
    }
    void join(const TeamAccount &a, ProjectRole role) {
        const QString token = invite(owner, kApprovalProject, a.email, role);
        ASSERT_TRUE(await(a.service->acceptInvite(token, false, QStringLiteral("Work"))).ok());
    }
    std::shared_ptr<ReleaseApprovalService> approvals(const TeamAccount &a) {
        return std::make_shared<ReleaseApprovalService>(
            std::make_shared<ApiReleaseApprovalRepository>(std::make_shared<ReleaseApprovalClient>(a.api)));
    }
    // For looking up single members only: QJsonObject sorts its keys, so checks on the order of
    // members compare the raw body instead. The route must have been called before.
    QJsonObject lastBody(const QString &route) { return QJsonDocument::fromJson(server.lastRequest(route)->body).object(); }

    TeamAccount owner, maker, lead;
};

} // namespace

TEST_F(ReleaseApprovalServiceTest, AVersionPassesItsStepsAndIsClearedToShip) {
    ApprovalStage leads;
    leads.name = QStringLiteral("Leads");
    leads.minimumRole = ProjectRole::maintainer;
    ApprovalStage owners;
    // A blank name does not stop the save, which is expected to pass below.
    owners.name = QStringLiteral("   ");
    owners.kind = StageKind::people;
    owners.userIds = {owner.userId};
    const auto saved = await(approvals(owner)->saveChain(kApprovalProject, {leads, owners}));
    ASSERT_TRUE(saved.ok()) << saved.error.value_or(QString()).toStdString();
    ASSERT_EQ(saved.value->size(), 2);
    EXPECT_EQ(saved.value->at(1).userIds, QStringList{owner.userId});

    const auto chain = await(approvals(maker)->loadChain(kApprovalProject));
    ASSERT_TRUE(chain.ok());
    EXPECT_FALSE(chain.value->canConfigure) << "a contributor may not change the steps";
    EXPECT_EQ(await(approvals(maker)->saveChain(kApprovalProject, {leads})).error,
              QStringLiteral("Only a maintainer or the owner can set the approval steps."));

    // Notes are checked before anything is sent, then sent trimmed.
    EXPECT_EQ(await(approvals(maker)->request(kApprovalProject, QStringLiteral("Website"), QStringLiteral("   "), QStringLiteral("v1"),
                                              QStringLiteral("1.0")))
                  .error,
              ReleaseApprovalUsecases::kNotesMissing);
    // The blank notes above were refused without a request; the count would be 1 if they had
    // reached the server.
    EXPECT_EQ(server.callCount(kRequests), 0);
    const auto requested = await(approvals(maker)->request(kApprovalProject, QStringLiteral("Website"), QStringLiteral("  Fixes.  "),
                                                           QStringLiteral("v1"), QStringLiteral("1.0")));
    ASSERT_TRUE(requested.ok()) << requested.error.value_or(QString()).toStdString();
    EXPECT_EQ(lastBody(kRequests).value(QStringLiteral("releaseNotes")).toString(), QStringLiteral("Fixes."));
    // The bytes as they arrived: the members in the documented order.
    EXPECT_EQ(server.lastRequest(kRequests)->body,
              QByteArray(R"({"versionId":"v1","versionName":"1.0","projectName":"Website","releaseNotes":"Fixes."})"));
    const ReleaseApproval &r = *requested.value;
    EXPECT_EQ(ReleaseApprovalUsecases::stepLabel(r), QStringLiteral("Step 1 of 2"));
    EXPECT_FALSE(r.canDecide) << "who asked does not sign off";
    EXPECT_TRUE(r.canCancel);

    // The lead sees it waiting and approves; an approval's body holds only the verdict.
    const QList<ReleaseApproval> waiting = await(approvals(lead)->pending());
    ASSERT_EQ(waiting.size(), 1);
    const auto approved = await(approvals(lead)->decide(r.id, std::nullopt, ApprovalVerdict::approve));
    ASSERT_TRUE(approved.ok());
    EXPECT_EQ(lastBody(kDecision).keys(), QStringList{"verdict"});
    // Positions count from 0, so this is the second step. One approval was enough for the first,
    // and the request now waits on the only person the second step names.
    EXPECT_EQ(approved.value->currentStage, 1);
    EXPECT_EQ(ReleaseApprovalUsecases::summary(*approved.value), QStringLiteral("Waiting on Olive · owner@example.com"));

    // A rejection needs a reason, and one rejection ends it.
    EXPECT_EQ(await(approvals(owner)->decide(r.id, QStringLiteral("  "), ApprovalVerdict::reject)).error,
              ReleaseApprovalUsecases::kReasonMissing);
    // The reason goes out trimmed. The body is compared as bytes, so the check covers both the
    // trimming and the order, verdict before reason.
    const auto rejected = await(approvals(owner)->decide(r.id, QStringLiteral(" Not yet "), ApprovalVerdict::reject));
    ASSERT_TRUE(rejected.ok());
    EXPECT_EQ(server.lastRequest(kDecision)->body, QByteArray(R"({"verdict":"reject","reason":"Not yet"})"));
    EXPECT_EQ(ReleaseApprovalUsecases::summary(*rejected.value), QStringLiteral("Rejected by Olive · owner@example.com"));
    // One rejection closes the request for good, although the second step was still open: even the
    // account that asked can no longer withdraw it.
    EXPECT_EQ(await(approvals(maker)->cancel(r.id)).error, QStringLiteral("This request is already decided."));

    // Put up again: the first request of the version in the list is the latest.
    const auto again = await(approvals(maker)->request(kApprovalProject, QStringLiteral("Website"), QStringLiteral("Fixed."),
                                                       QStringLiteral("v1"), QStringLiteral("1.0")));
    ASSERT_TRUE(again.ok());
    const auto listed = await(approvals(lead)->loadReleases(kApprovalProject));
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value->size(), 2);
    EXPECT_EQ(listed.value->first().id, again.value->id);
    ASSERT_TRUE(await(approvals(maker)->cancel(again.value->id)).ok());
    EXPECT_EQ(await(approvals(lead)->loadRelease(again.value->id)).value->status, ApprovalStatus::cancelled);
}

TEST_F(ReleaseApprovalServiceTest, FailuresBecomeTheOperationsSentences) {
    auto service = approvals(lead);
    // The number 2 among the user ids makes the whole reply unreadable. The result is the sentence
    // for a failed chain, not a chain with one user id left out.
    server.failWithBody(kChain, R"({"stages": [{"kind": "people", "userIds": ["u1", 2]}]})");
    EXPECT_EQ(await(service->loadChain(kApprovalProject)).error, ReleaseApprovalService::kChainFailed);
    // A 403 with a message passes that message on unchanged, tags included; the 404 below has none
    // and gets a fixed sentence.
    server.failWithStatus(kChain, 403, R"({"message": "<i>Not</i> yours"})");
    EXPECT_EQ(await(service->loadChain(kApprovalProject)).error, QStringLiteral("<i>Not</i> yours"));
    server.failWithStatus(kChain, 404);
    EXPECT_EQ(await(service->loadChain(kApprovalProject)).error, QStringLiteral("That is no longer there."));
    // pending() returns a plain list with no place for an error, so callers can't tell a failure
    // from nothing waiting.
    server.failWithStatus(kPending, 500);
    EXPECT_TRUE(await(service->pending()).isEmpty()) << "pending hides every failure";
    // Counted before the call, so that the comparison below shows whether this one call sent
    // anything.
    const int sent = server.callCount(QStringLiteral("GET /api/v1/tovrin/releases/:id"));
    // With its slashes and question mark this text would change the path of the request. The
    // caller gets the same sentence as for a request that no longer exists.
    EXPECT_EQ(await(service->loadRelease(QStringLiteral("../projects/p1?x"))).error, QStringLiteral("That is no longer there."))
        << "an id from a link that is no id is refused before any request";
    EXPECT_EQ(server.callCount(QStringLiteral("GET /api/v1/tovrin/releases/:id")), sent);
}

TEST_F(ReleaseApprovalServiceTest, SharingBodiesGoInTheDocumentedMemberOrder) {
    const TeamAccount guest = account(QStringLiteral("guest@example.com"));
    ASSERT_TRUE(await(owner.service->invite(guest.email, kApprovalProject, QStringLiteral("Website"), ProjectRole::viewer)).ok());
    // The members don't follow the order of the arguments: role comes before projectName here, and
    // the project id is not in the body because the route carries it.
    EXPECT_EQ(server.lastRequest(QStringLiteral("POST /api/v1/tovrin/projects/:projectId/invites"))->body,
              QByteArray(R"({"email":"guest@example.com","role":"viewer","projectName":"Website"})"));
    await(guest.service->acceptInvite(QStringLiteral("t\"1"), true, QStringLiteral("Büro")));
    EXPECT_EQ(server.lastRequest(kAcceptToken)->body,
              QByteArray(R"({"token":"t\"1","addSecondaryEmail":true,"emailLabel":"Büro"})"));
}

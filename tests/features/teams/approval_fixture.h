/*
 * Sets up one shared project with three accounts that differ in role, and gives tests short ways
 * to act as any of them through the approval service. SetUp creates the accounts, has the owner
 * sync project p1, then brings the other two in by invitation. Tests build a chain from the stage
 * helpers, save it as the owner and put versions up as the maker. The route strings let a test
 * count, hold or fail calls on the shared server and read what was sent.
 */
#pragma once

#include "features/teams/data/api_release_approval_repository.h"
#include "features/teams/domain/release_approval_service.h"
#include "team_screen_fixture.h"

namespace tovrin::test {

// One shared project on the stand-in with three accounts: its owner, a maintainer who signs off
// and a contributor who puts versions up.
class ApprovalAccountsFixture : public TeamScreenFixture {
protected:
    // The route keys below keep :projectId and :id as placeholders, so one key covers calls for
    // different projects or releases.
    static inline const QString kApprovalsProject = QStringLiteral("p1");
    static inline const QString kChainGet = QStringLiteral("GET /api/v1/tovrin/projects/:projectId/approval-chain");
    static inline const QString kChainPut = QStringLiteral("PUT /api/v1/tovrin/projects/:projectId/approval-chain");
    static inline const QString kReleasesGet = QStringLiteral("GET /api/v1/tovrin/projects/:projectId/releases");
    static inline const QString kReleasesPost = QStringLiteral("POST /api/v1/tovrin/projects/:projectId/releases");
    static inline const QString kReleaseGet = QStringLiteral("GET /api/v1/tovrin/releases/:id");
    static inline const QString kReleaseDelete = QStringLiteral("DELETE /api/v1/tovrin/releases/:id");
    static inline const QString kDecisionPost = QStringLiteral("POST /api/v1/tovrin/releases/:id/decision");
    static inline const QString kPendingGet = QStringLiteral("GET /api/v1/tovrin/releases/pending");

    // Order matters: the accounts come first, then the owner's project, because joinProject has
    // the owner invite people to that project.
    void SetUp() override {
        owner = account(QStringLiteral("owner@example.com"), QStringLiteral("Olive"));
        lead = account(QStringLiteral("lead@example.com"), QStringLiteral("Lee"));
        maker = account(QStringLiteral("maker@example.com"), QStringLiteral("Max"));
        syncProject(owner, kApprovalsProject, QStringLiteral("Website"));
        joinProject(lead, ProjectRole::maintainer);
        joinProject(maker, ProjectRole::contributor);
    }
    // A failed ASSERT here returns from this helper alone, so the caller still runs its next
    // statement.
    void joinProject(const TeamAccount &a, ProjectRole role) {
        const QString token = invite(owner, kApprovalsProject, a.email, role);
        ASSERT_TRUE(await(a.service->acceptInvite(token, false, QStringLiteral("Work"))).ok());
    }
    // The account's api decides who is acting, so approvalsOf(lead) and approvalsOf(owner) can
    // decide the same request in turn.
    std::shared_ptr<ReleaseApprovalService> approvalsOf(const TeamAccount &a) {
        return std::make_shared<ReleaseApprovalService>(
            std::make_shared<ApiReleaseApprovalRepository>(std::make_shared<ReleaseApprovalClient>(a.api)));
    }
    // Leaves kind at its default, which therefore has to be the role kind.
    static ApprovalStage roleStage(const QString &name, ProjectRole role, int required = 1) {
        ApprovalStage s;
        s.name = name;
        s.minimumRole = role;
        s.required = required;
        return s;
    }
    static ApprovalStage peopleStage(const QString &name, const QStringList &userIds) {
        ApprovalStage s;
        s.name = name;
        s.kind = StageKind::people;
        s.userIds = userIds;
        return s;
    }
    // The owner's two steps: any maintainer, then the owner by name.
    void setTwoSteps() {
        const auto saved = await(approvalsOf(owner)->saveChain(
            kApprovalsProject, {roleStage(QStringLiteral("Leads"), ProjectRole::maintainer), peopleStage(QStringLiteral("Owner"), {owner.userId})}));
        ASSERT_TRUE(saved.ok()) << saved.error.value_or(QString()).toStdString();
    }
    // Failure is non-fatal and gives back a default ReleaseApproval, so a test that goes on to use
    // the id fails again further down.
    ReleaseApproval putUp(const QString &versionId = QStringLiteral("v12"), const QString &versionName = QStringLiteral("1.2")) {
        const auto requested = await(approvalsOf(maker)->request(kApprovalsProject, QStringLiteral("Website"), QStringLiteral("Fixes."),
                                                                 versionId, versionName));
        EXPECT_TRUE(requested.ok()) << requested.error.value_or(QString()).toStdString();
        return requested.value.value_or(ReleaseApproval{});
    }
    // The route must have been called already, because its last request is dereferenced directly.
    // A body that is not a JSON object reads as an empty one.
    QJsonObject bodyOf(const QString &route) { return QJsonDocument::fromJson(server.lastRequest(route)->body).object(); }

    TeamAccount owner, lead, maker;
};

} // namespace tovrin::test

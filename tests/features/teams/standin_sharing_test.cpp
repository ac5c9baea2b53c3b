#include "support/standin/standin_sync.h"
#include "team_fixture.h"

using namespace tovrin;
using namespace tovrin::test;

namespace {

// GoogleTest builds a new fixture for each test, and a new StandInServer with it, so ids such as
// p1 and t1 can be used again in another test.
class StandInSharingTest : public TeamFixture {
protected:
    // A project record has the same id as clientId and projectId. Rev 2 is one above the rev 1
    // that syncProject sends, so a project built here is newer than the stored one.
    static QJsonObject record(const QString &kind, const QString &clientId, const QString &projectId,
                              const std::optional<QString> &deletedAt = std::nullopt) {
        QJsonObject r{{QStringLiteral("kind"), kind},
                      {QStringLiteral("clientId"), clientId},
                      {QStringLiteral("rev"), 2},
                      {QStringLiteral("updatedAt"), QStringLiteral("2026-02-01T00:00:00.000Z")},
                      {QStringLiteral("projectId"), projectId},
                      {QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), clientId}}}};
        // The key is left out for a live record, because a deletion is told by the presence of
        // deletedAt.
        if (deletedAt)
            r.insert(QStringLiteral("deletedAt"), *deletedAt);
        return r;
    }
    // The verdicts of one push, in order.
    QStringList push(const TeamAccount &a, const QList<QJsonObject> &records) {
        // All records go in one request, which is what lets the cascade test send a project's
        // deletion and its task's together in a chosen order.
        QJsonArray list;
        for (const QJsonObject &r : records)
            list.append(r);
        const QJsonValue reply = await(a.api->post<QJsonValue>(kBase + QStringLiteral("/sync/push"), true,
                                                               QJsonObject{{QStringLiteral("records"), list}}));
        QStringList out;
        // A reply without outcomes gives an empty list, so the comparison with the expected
        // verdicts fails instead of passing unnoticed.
        for (const QJsonValue &o : reply.toObject().value(QStringLiteral("outcomes")).toArray())
            out.append(o.toObject().value(QStringLiteral("status")).toString());
        return out;
    }
    // Kinds and ids of everything the account pulls from the beginning.
    QStringList pullAll(const TeamAccount &a) {
        // One page is read and no further one is asked for, which suits the few records made here
        // but not a long history.
        const QJsonValue page = await(a.api->get<QJsonValue>(kBase + QStringLiteral("/sync/pull")));
        QStringList out;
        for (const QJsonValue &r : page.toObject().value(QStringLiteral("records")).toArray())
            out.append(r.toObject().value(QStringLiteral("kind")).toString() + u'/' +
                       r.toObject().value(QStringLiteral("clientId")).toString());
        // Expected lists must be written in this sorted order too: project/ before task/ before
        // timeBlock/.
        out.sort();
        return out;
    }
    // The project is fixed to p1, so the owner must have synced p1 before this is called.
    TeamAccount join(const TeamAccount &owner, const QString &email, ProjectRole role) {
        const TeamAccount member = account(email);
        const QString token = invite(owner, QStringLiteral("p1"), email, role);
        // ASSERT_ macros need a function that returns void, so a failed acceptance is recorded
        // here and the test still goes on.
        EXPECT_TRUE(await(member.service->acceptInvite(token, false, QString())).ok());
        return member;
    }
};

} // namespace

TEST_F(StandInSharingTest, PeopleRoutesForAProjectWithoutATeamAnswerNotFoundAndCreateNothing) {
    const TeamAccount owner = account(QStringLiteral("owner@example.com"));
    const TeamAccount other = account(QStringLiteral("other@example.com"));
    syncProject(owner, QStringLiteral("mine"), QStringLiteral("Not shared yet"));
    const QString notShared = QStringLiteral("That project is not shared with you.");
    // The first id exists but has no team, the second was never synced; both must get the same
    // sentence.
    for (const QString &projectId : {QStringLiteral("mine"), QStringLiteral("nowhere")}) {
        SCOPED_TRACE(projectId.toStdString());
        EXPECT_EQ(await(owner.service->removeMember(projectId, owner.userId)).error, notShared) << "leave";
        EXPECT_EQ(await(owner.service->removeMember(projectId, other.userId)).error, notShared);
        EXPECT_EQ(await(owner.service->transferOwnership(projectId, other.userId)).error, notShared);
        EXPECT_EQ(await(owner.service->changeRole(projectId, ProjectRole::viewer, other.userId)).error, notShared);
        // Empty roles after each round show that no membership was made, not even one for the
        // caller as owner.
        EXPECT_EQ(await(owner.service->memberships()), ProjectRoles());
    }
    // Nothing was made of those calls: the project is still the owner's to share.
    EXPECT_FALSE(invite(owner, QStringLiteral("mine"), other.email, ProjectRole::viewer).isEmpty());
}

TEST_F(StandInSharingTest, AHandOverMovesTheProjectsRecordsToTheNewOwner) {
    const TeamAccount owner = account(QStringLiteral("owner@example.com"));
    syncProject(owner, QStringLiteral("p1"), QStringLiteral("Website"));
    // The time block has an empty projectId, so it belongs to no project and must stay behind in
    // the hand-over.
    ASSERT_EQ(push(owner, {record(QStringLiteral("task"), QStringLiteral("t1"), QStringLiteral("p1")),
                           record(QStringLiteral("timeBlock"), QStringLiteral("b1"), QString())}),
              (QStringList{QStringLiteral("applied"), QStringLiteral("applied")}));
    const TeamAccount heir = join(owner, QStringLiteral("heir@example.com"), ProjectRole::maintainer);
    ASSERT_TRUE(await(owner.service->transferOwnership(QStringLiteral("p1"), heir.userId)).ok());
    // Records are kept per user, so a move shows as the task being found under the heir and no
    // longer under the old owner.
    EXPECT_TRUE(server.sync().record(heir.userId, QStringLiteral("task"), QStringLiteral("t1")));
    EXPECT_FALSE(server.sync().record(owner.userId, QStringLiteral("task"), QStringLiteral("t1")));
    EXPECT_TRUE(server.sync().record(owner.userId, QStringLiteral("timeBlock"), QStringLiteral("b1"))) << "not the project's";

    // The old owner, now a maintainer, leaves: the project no longer reaches them.
    ASSERT_TRUE(await(owner.service->removeMember(QStringLiteral("p1"), owner.userId)).ok());
    EXPECT_EQ(pullAll(owner), QStringList{QStringLiteral("timeBlock/b1")});
    EXPECT_EQ(pullAll(heir), (QStringList{QStringLiteral("project/p1"), QStringLiteral("task/t1")}));
}

// Whatever the order of the records in the push: a task's deletion sent before its project's
// is refused too.
TEST_F(StandInSharingTest, TheCascadeOfAProjectDeletionIsTheOwnersAsTheProjectIs) {
    const QString at = QStringLiteral("2026-03-01T10:00:00.000Z");
    const struct {
        const char *name;
        bool childrenFirst;
    } orders[] = {{"the project first", false}, {"children first", true}};
    for (const auto &order : orders) {
        SCOPED_TRACE(order.name);
        const QString tag = order.childrenFirst ? QStringLiteral("b") : QStringLiteral("a");
        const QString p = QStringLiteral("p-") + tag, t1 = QStringLiteral("t1-") + tag, t2 = QStringLiteral("t2-") + tag;
        const TeamAccount owner = account(QStringLiteral("owner-%1@example.com").arg(tag));
        syncProject(owner, p, QStringLiteral("Website"));
        ASSERT_EQ(push(owner, {record(QStringLiteral("task"), t1, p), record(QStringLiteral("task"), t2, p)}),
                  (QStringList{QStringLiteral("applied"), QStringLiteral("applied")}));
        const TeamAccount maintainer = account(QStringLiteral("m-%1@example.com").arg(tag));
        ASSERT_TRUE(await(maintainer.service->acceptInvite(invite(owner, p, maintainer.email, ProjectRole::maintainer), false,
                                                           QString())).ok());
        // The task's deletion has the same time as the project's, 10:00, as in a cascade. The
        // deletion of t2 further down is dated 11:00 and comes without the project's, so it is
        // judged by itself.
        QList<QJsonObject> deletions{record(QStringLiteral("project"), p, p, at), record(QStringLiteral("task"), t1, p, at)};
        if (order.childrenFirst)
            std::reverse(deletions.begin(), deletions.end());
        EXPECT_EQ(push(maintainer, deletions), (QStringList{QStringLiteral("forbidden"), QStringLiteral("forbidden")}));
        QStringList all{QStringLiteral("project/") + p, QStringLiteral("task/") + t1, QStringLiteral("task/") + t2};
        EXPECT_EQ(pullAll(owner), all);
        // The pulled list holds just kinds and ids, so it could not tell a record marked as
        // deleted from a live one. The stored record is checked for that.
        EXPECT_FALSE(server.sync().record(owner.userId, QStringLiteral("task"), t1)->contains(QStringLiteral("deletedAt")));
        // A task deleted on its own, later, is the maintainer's to delete.
        EXPECT_EQ(push(maintainer, {record(QStringLiteral("task"), t2, p, QStringLiteral("2026-03-01T11:00:00.000Z"))}),
                  QStringList{QStringLiteral("applied")});
    }
}

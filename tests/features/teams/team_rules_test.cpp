/*
 * Pins the rules of team sharing as plain functions of their arguments: what a role allows, how
 * role names are read, which projects an answer has dropped, and how addresses and expiry times
 * are judged. No server is needed. Roles arrive as an optional map, where no map means they are
 * not known and an empty map means that they are known and no project is shared. Several rules
 * turn on that difference, so the tables keep the two apart.
 */
#include "features/teams/domain/team_usecases.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// The helper maps hold their single role under this id, so the other id in the truth table, b, is
// a project without a role.
const QString kProject = QStringLiteral("a");

} // namespace

// Writing and requesting a release are refused just to a viewer, whether signed in or not.
// Managing needs a sign-in and a known map, and then either the maintainer or owner role or no
// entry for the project, which makes it the account's own. A project counts as shared only when
// signed in and listed in the map.
TEST(TeamRules, RoleTruthTable) {
    struct Case {
        const char *name;
        std::optional<ProjectRoles> roles;
        QString projectId;
        bool signedIn;
        bool write, request, manage, shared;
    };
    // Signed in, this differs from an empty map in one column: managing is refused while the roles
    // are unknown, but allowed once they are known to be empty.
    const std::optional<ProjectRoles> absent;
    const auto with = [](ProjectRole r) { return std::optional<ProjectRoles>(ProjectRoles{{kProject, r}}); };
    const Case cases[] = {
        {"absent, signed in", absent, kProject, true, true, true, false, false},
        {"absent, signed out", absent, kProject, false, true, true, false, false},
        {"empty, signed in", ProjectRoles(), kProject, true, true, true, true, false},
        {"empty, signed out", ProjectRoles(), kProject, false, true, true, false, false},
        {"viewer, signed in", with(ProjectRole::viewer), kProject, true, false, false, false, true},
        {"viewer, signed out", with(ProjectRole::viewer), kProject, false, false, false, false, false},
        {"contributor, signed in", with(ProjectRole::contributor), kProject, true, true, true, false, true},
        {"contributor, signed out", with(ProjectRole::contributor), kProject, false, true, true, false, false},
        {"maintainer, signed in", with(ProjectRole::maintainer), kProject, true, true, true, true, true},
        {"maintainer, signed out", with(ProjectRole::maintainer), kProject, false, true, true, false, false},
        {"owner, signed in", with(ProjectRole::owner), kProject, true, true, true, true, true},
        {"owner, signed out", with(ProjectRole::owner), kProject, false, true, true, false, false},
        {"viewer map, other project", with(ProjectRole::viewer), QStringLiteral("b"), true, true, true, true, false},
        {"viewer map, empty id", with(ProjectRole::viewer), QString(), true, true, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TeamUsecases::canWriteProject(c.roles, c.projectId), c.write);
        // A reason must be given exactly when writing is refused, so the two functions cannot
        // drift apart: the viewer rows expect a text, the other rows none.
        EXPECT_EQ(TeamUsecases::readOnlyReason(c.roles, c.projectId).has_value(), !c.write);
        EXPECT_EQ(TeamUsecases::canRequestRelease(c.roles, c.projectId), c.request);
        EXPECT_EQ(TeamUsecases::canManageProject(c.signedIn, c.roles, c.projectId), c.manage);
        EXPECT_EQ(TeamUsecases::isSharedProject(c.signedIn, c.roles, c.projectId), c.shared);
    }
    EXPECT_EQ(TeamUsecases::readOnlyReason(with(ProjectRole::viewer), kProject),
              QStringLiteral("You have view-only access to this project. Ask an owner or maintainer for contributor access "
                             "to make changes."));
}

// Case and spaces count, so "Owner" and " owner" do not match. An unmatched name falls back to the
// role with the fewest rights, so an unexpected text from the server cannot grant a change.
TEST(TeamRules, RoleNamesAreExactAndAnythingElseIsAViewer) {
    const struct {
        const char *name;
        ProjectRole role;
    } cases[] = {
        {"viewer", ProjectRole::viewer},         {"contributor", ProjectRole::contributor},
        {"maintainer", ProjectRole::maintainer}, {"owner", ProjectRole::owner},
        {"Owner", ProjectRole::viewer},          {"OWNER", ProjectRole::viewer},
        {"admin", ProjectRole::viewer},          {"", ProjectRole::viewer},
        {" owner", ProjectRole::viewer},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProjectRoleText::fromName(QString::fromUtf8(c.name)), c.role) << c.name;
    // Reading back what name() writes guards against a misspelt name, which would otherwise turn
    // quietly into a viewer.
    for (ProjectRole r : {ProjectRole::viewer, ProjectRole::contributor, ProjectRole::maintainer, ProjectRole::owner})
        EXPECT_EQ(ProjectRoleText::fromName(ProjectRoleText::name(r)), r);
}

TEST(TeamRules, RemovedProjectsAreKeysOfTheCopyMissingFromTheAnswer) {
    // The copy is the second argument and the fresh answer the first. With a and b in the copy and
    // only a in the answer, b is the one removed.
    const ProjectRoles cached{{kProject, ProjectRole::owner}, {QStringLiteral("b"), ProjectRole::viewer}};
    EXPECT_EQ(TeamUsecases::removedFrom(ProjectRoles{{kProject, ProjectRole::owner}}, cached), QSet<QString>{QStringLiteral("b")});
    // Only the keys are compared: a falls from owner to viewer and b rises to owner, yet nothing
    // is removed.
    EXPECT_EQ(TeamUsecases::removedFrom(ProjectRoles{{kProject, ProjectRole::viewer}, {QStringLiteral("b"), ProjectRole::owner}}, cached),
              QSet<QString>()) << "a changed role is no loss";
    EXPECT_EQ(TeamUsecases::removedFrom(ProjectRoles(), std::nullopt), QSet<QString>()) << "no copy: nothing to compare";
    // An empty answer is still an answer, so both cached projects count as removed.
    EXPECT_EQ(TeamUsecases::removedFrom(ProjectRoles(), cached), (QSet<QString>{kProject, QStringLiteral("b")}));
}

// What the sync's list tells a refused change by: a viewer views, any other role changes, and a
// project whose access ended (held here as a viewer's) has no role; unknown roles say nothing.
TEST(TeamRules, SyncAccessFollowsTheRolesAndAnEndedAccessIsNoRole) {
    // The ended project is still in the map as a viewer's, so without the second argument of
    // syncAccess it would look like one that can be viewed.
    const ProjectRoles roles{{QStringLiteral("v"), ProjectRole::viewer},
                             {QStringLiteral("c"), ProjectRole::contributor},
                             {QStringLiteral("o"), ProjectRole::owner},
                             {QStringLiteral("ended"), ProjectRole::viewer}};
    // The ended id is left out instead of being listed with None; the lookup further down gives
    // None for an id that is not in the list.
    const QHash<QString, SyncProjectAccess> expected{{QStringLiteral("v"), SyncProjectAccess::View},
                                                     {QStringLiteral("c"), SyncProjectAccess::Change},
                                                     {QStringLiteral("o"), SyncProjectAccess::Change}};
    EXPECT_EQ(TeamUsecases::syncAccess(roles, {QStringLiteral("ended")}), expected);
    // Unknown roles must give no list at all, because an empty list would say that the account has
    // no access to any project.
    EXPECT_FALSE(TeamUsecases::syncAccess(std::nullopt, {}));
    SyncProjectRoles told;
    told.setAccess(TeamUsecases::syncAccess(roles, {QStringLiteral("ended")}));
    EXPECT_EQ(told.of(QStringLiteral("ended")), SyncProjectAccess::None);
    EXPECT_EQ(told.of(QStringLiteral("elsewhere")), SyncProjectAccess::None) << "another account's project";
    EXPECT_EQ(told.of(QStringLiteral("v")), SyncProjectAccess::View);
}

// "Apply mine again" writes my version back: an edit needs the right to change the project, and
// bringing back a project the account deleted needs the right to delete it.
TEST(TeamRules, ApplyingMyVersionAgainFollowsTheRole) {
    const auto with = [](ProjectRole r) { return std::optional<ProjectRoles>(ProjectRoles{{kProject, r}}); };
    const QString project = QStringLiteral("project");
    const QString task = QStringLiteral("task");
    // No value means no refusal, so the version may be applied again.
    const std::optional<QString> allowed;
    // The view-only refusal comes before the one about restoring, as the last row shows: a viewer
    // restoring a project is told of the view-only access. A maintainer may edit the project but
    // not bring it back, while an unshared project has no entry in the map and is its owner's to
    // restore.
    const struct {
        const char *name;
        std::optional<ProjectRoles> roles;
        bool unknown;
        QString kind;
        bool restores;
        std::optional<QString> refusal;
    } cases[] = {
        {"contributor brings back the deleted project", with(ProjectRole::contributor), false, project, true, TeamUsecases::kReapplyOwnerRestores},
        {"maintainer brings back the deleted project", with(ProjectRole::maintainer), false, project, true, TeamUsecases::kReapplyOwnerRestores},
        {"owner brings back the deleted project", with(ProjectRole::owner), false, project, true, allowed},
        {"own unshared project brought back", ProjectRoles(), false, project, true, allowed},
        {"roles not read yet, deleted project", std::nullopt, true, project, true, TeamUsecases::kRolesUnread},
        {"contributor's edit of the project", with(ProjectRole::contributor), false, project, false, allowed},
        {"contributor brings back a deleted task", with(ProjectRole::contributor), false, task, true, allowed},
        {"viewer's edit of a task", with(ProjectRole::viewer), false, task, false, TeamUsecases::kReapplyViewOnly},
        {"viewer brings back the deleted project", with(ProjectRole::viewer), false, project, true, TeamUsecases::kReapplyViewOnly},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TeamUsecases::reapplyRefusal(c.roles, c.unknown, c.kind, kProject, c.restores), c.refusal);
    }
}

TEST(TeamRules, AddressCheck) {
    const struct {
        const char *text;
        std::optional<QString> error;
    } cases[] = {
        {"a@b.c", std::nullopt},
        {"a@b.c.d", std::nullopt},
        {"  a@b.c  ", std::nullopt},
        {"", QStringLiteral("Enter an email address")},
        {"   ", QStringLiteral("Enter an email address")},
        {"a@b", QStringLiteral("That does not look like an email")},
        {"a@.b.c", QStringLiteral("That does not look like an email")},
        {"a b@c.d", QStringLiteral("That does not look like an email")},
        {"a@@b.c", QStringLiteral("That does not look like an email")},
        {"a@b@c.d", QStringLiteral("That does not look like an email")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TeamUsecases::validateEmail(QString::fromUtf8(c.text)), c.error) << c.text;
}

TEST(TeamRules, ExpiryLabels) {
    // The current time is an argument, so a fixed one keeps the labels independent of the clock.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    // Units are rounded down: 47 hours 59 minutes is still 1 day, 48 hours is 2 days, and 90
    // minutes is 1 hour. At 0 seconds the invitation has not expired yet; one second later it has.
    const struct {
        qint64 seconds;
        const char *label;
    } cases[] = {
        {25 * 3600, "Expires in 1 day"},
        {47 * 3600 + 59 * 60, "Expires in 1 day"},
        {48 * 3600, "Expires in 2 days"},
        {5 * 3600, "Expires in 5 hours"},
        {90 * 60, "Expires in 1 hour"},
        {59 * 60, "Expires within the hour"},
        {0, "Expires within the hour"},
        {-1, "Expired"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TeamUsecases::expiryLabel(now.addSecs(c.seconds), now), QString::fromLatin1(c.label)) << c.seconds;
}

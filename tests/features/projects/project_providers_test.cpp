/*
 * Checks how a viewer's role on a project turns into a block on changing it, from the pure rule up
 * to the live provider. Roles set on the snapshot provider reach each project's block object,
 * which announces itself through a signal when its value changes. The last test swaps in the
 * fixture's database, so that the provided service and the fixture work on the same rows.
 */
#include "project_db_fixture.h"

#include "features/projects/project_providers.h"

#include <QSignalSpy>

namespace tovrin::test {
namespace {

// Both texts are spelled out here, so a change of wording in the code under test fails these
// tests.
const QString kViewerBanner = QStringLiteral(
    "You have view-only access to this project. Ask an owner or maintainer for contributor access to make changes.");
const QString kViewerToast = QString::fromUtf8("View-only access — you cannot change this project");

TEST(ReadOnlyReason, OnlyAViewerRoleForThatProjectBlocks) {
    const ProjectRoles roles{{QStringLiteral("p1"), ProjectRole::viewer},
                             {QStringLiteral("p2"), ProjectRole::contributor},
                             {QStringLiteral("p3"), ProjectRole::maintainer},
                             {QStringLiteral("p4"), ProjectRole::owner}};
    struct Case {
        std::optional<ProjectRoles> roles;
        QString projectId;
        // No reason means the project may be changed.
        std::optional<QString> reason;
    } cases[] = {
        {std::nullopt, QStringLiteral("p1"), std::nullopt},   // no roles known
        {ProjectRoles(), QStringLiteral("p1"), std::nullopt}, // signed out
        {roles, QString(), std::nullopt},
        {roles, QStringLiteral("unshared"), std::nullopt},
        {roles, QStringLiteral("p1"), kViewerBanner},
        {roles, QStringLiteral("p2"), std::nullopt},
        {roles, QStringLiteral("p3"), std::nullopt},
        {roles, QStringLiteral("p4"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TeamUsecases::readOnlyReason(c.roles, c.projectId), c.reason) << c.projectId.toStdString();
}

TEST(ProjectWriteBlockProvider, FollowsTheRolesWithoutARestart) {
    ProviderContainer container;
    auto roles = container.get(projectRolesSnapshotProvider);
    auto block = container.get(projectWriteBlockProvider, QStringLiteral("p1"));
    auto other = container.get(projectWriteBlockProvider, QStringLiteral("p2"));
    EXPECT_EQ(container.get(projectWriteBlockProvider, QStringLiteral("p1")), block) << "one member per project id";
    EXPECT_EQ(block->value(), std::nullopt) << "signed out: every project may be changed";

    // The spy starts after both blocks exist and before the first role arrives, so the counts
    // below begin at zero.
    QSignalSpy changed(block.get(), &ProjectWriteBlock::changed);
    roles->setRoles(ProjectRoles{{QStringLiteral("p1"), ProjectRole::viewer}});
    EXPECT_EQ(block->value(), (WriteBlock{kViewerBanner, kViewerToast}));
    EXPECT_TRUE(block->blocked());
    EXPECT_EQ(block->property("toast").toString(), kViewerToast);
    EXPECT_EQ(other->value(), std::nullopt);
    EXPECT_EQ(changed.count(), 1);

    // Only p2 gains a role here, as owner, so the block of p1 stays equal to its last value.
    roles->setRoles(ProjectRoles{{QStringLiteral("p1"), ProjectRole::viewer}, {QStringLiteral("p2"), ProjectRole::owner}});
    EXPECT_EQ(changed.count(), 1) << "the same block is not announced again";

    roles->setRoles(ProjectRoles{{QStringLiteral("p1"), ProjectRole::contributor}});
    EXPECT_EQ(block->value(), std::nullopt);
    // The count goes from 1 to 2 with contributor, to 3 with viewer again and to 4 when the roles
    // become unknown.
    roles->setRoles(ProjectRoles{{QStringLiteral("p1"), ProjectRole::viewer}});
    roles->setRoles(std::nullopt);
    EXPECT_EQ(block->value(), std::nullopt);
    EXPECT_EQ(changed.count(), 4);
}

using ProjectProvidersTest = ProjectDbFixture;

TEST_F(ProjectProvidersTest, TheServiceProviderWorksOnTheApplicationDatabase) {
    ProviderContainer container({ProviderOverride::of(appDatabaseProvider, database)});
    auto service = container.get(projectServiceProvider);
    EXPECT_EQ(container.get(projectServiceProvider), service);
    const Project project = await(service->create(QColor(Qt::blue), {}, QStringLiteral("Tovrin")));
    // A new project starts at task number 1, so the first reservation yields TVR-1 and leaves 2 as
    // the next number.
    EXPECT_EQ(await(service->reserveTaskKey(project.id())), (ReservedTaskKey{1, QStringLiteral("TVR-1")}));
    EXPECT_EQ(find(project.id())->nextTaskNumber(), 2) << "the fixture's service sees the same file";
}

} // namespace
} // namespace tovrin::test

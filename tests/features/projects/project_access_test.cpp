/*
 * Checks what a user may do to projects under each role. The fixture hands the service one shared
 * role snapshot, and each test refills that same object after creating its projects, so the roles
 * in force change without rebuilding the service. The first test runs deletion through every role
 * and compares the refusal known beforehand with the one thrown. The second makes one of three
 * projects view-only and then reorders, renames a tag and deletes it, comparing registry revisions
 * taken before and after.
 */
#include "features/projects/project_write_block.h"
#include "project_db_fixture.h"

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The service under the roles the user holds.
class ProjectAccessTest : public ProjectDbFixture {
public:
    void SetUp() override {
        ProjectDbFixture::SetUp();
        // The base SetUp has to run first, because it creates the service that receives the roles.
        service->setRoles(roles);
    }

    // kind/client id -> rev of every registry row: unchanged means nothing was written or filed.
    QMap<QString, qint64> revisions(const QString &projectId) {
        // Bound parameters count from 1 and result columns from 0, hence bind(1) beside value(0).
        return read(*database, [projectId](db::Connection &c) {
            QMap<QString, qint64> out;
            db::Statement s(c.handle(), QStringLiteral("SELECT kind, client_id, rev FROM sync_registry WHERE project_id = ?"));
            s.bind(1, projectId);
            while (s.step())
                out.insert(db::textFromSql(s.value(0)).value_or(QString()) + u'/' + db::textFromSql(s.value(1)).value_or(QString()),
                           db::integerFromSql(s.value(2)).value_or(0));
            return out;
        });
    }

    std::shared_ptr<ProjectRolesSnapshot> roles = std::make_shared<ProjectRolesSnapshot>();
};

} // namespace

TEST_F(ProjectAccessTest, OnlyTheOwnerDeletesASharedProject) {
    const struct {
        const char *name;
        std::optional<ProjectRole> role; // nothing: not shared
        std::optional<QString> refusal;
    } cases[] = {
        {"own project", std::nullopt, std::nullopt},
        {"owner", ProjectRole::owner, std::nullopt},
        {"maintainer", ProjectRole::maintainer, TeamUsecases::kOwnerDeletes},
        {"contributor", ProjectRole::contributor, TeamUsecases::kOwnerDeletes},
        {"viewer", ProjectRole::viewer, ProjectWriteBlock::kToast},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Project project = createProject(QString::fromLatin1(c.name));
        // With no role the snapshot is emptied, so an entry left by the previous case cannot
        // decide this one.
        roles->setRoles(c.role ? ProjectRoles{{project.id(), *c.role}} : ProjectRoles());
        EXPECT_EQ(service->deleteRefusal(project.id()), c.refusal);
        // Stays empty when the delete succeeds, so one comparison covers both a missing refusal
        // and an unexpected one.
        std::optional<QString> thrown;
        try {
            await(service->deleteProject(project.id()));
        } catch (const ProjectStateError &e) {
            thrown = e.message();
        }
        EXPECT_EQ(thrown, c.refusal);
        // A refused project must still be found and a deleted one must not, so both sides are true
        // or false together.
        EXPECT_EQ(find(project.id()).has_value(), c.refusal.has_value());
    }
}

TEST_F(ProjectAccessTest, CatalogAndOrderChangesLeaveViewOnlyProjectsUntouched) {
    const Project own = createProject(QStringLiteral("Own"));
    const Project watched = createProject(QStringLiteral("Watched"));
    const Project worked = createProject(QStringLiteral("Worked"));
    const ProjectTag ops = *await(service->createTag(QStringLiteral("ops")));
    // The tags go on while the user holds no roles, so all three projects start with "ops", the
    // later view-only one included.
    for (const Project &p : {own, watched, worked})
        await(service->setTags(p.id(), {QStringLiteral("ops")}));
    roles->setRoles(ProjectRoles{{watched.id(), ProjectRole::viewer}, {worked.id(), ProjectRole::contributor}});
    // Taken after the setup writes, so a difference at the end can come only from the calls below.
    const QMap<QString, qint64> watchedBefore = revisions(watched.id());
    // A write made from here on would carry a later time than the one the project was created
    // with.
    now = now.addSecs(60);

    await(service->reorder({worked, watched, own}));
    EXPECT_EQ(find(worked.id())->sortOrder(), 0);
    EXPECT_EQ(find(own.id())->sortOrder(), 2);
    EXPECT_EQ(find(watched.id())->sortOrder(), 1) << "kept";
    // The watched project sits at index 1 of the requested order as well, so it is the unchanged
    // time that shows its row was not rewritten.
    EXPECT_EQ(find(watched.id())->updatedAt(), watched.updatedAt());

    ASSERT_TRUE(await(service->renameTag(ops, QStringLiteral("infra"))));
    ProjectTagsByProject tags = tagsByProject();
    EXPECT_EQ(tags.value(own.id()), QSet<QString>{QStringLiteral("infra")});
    EXPECT_EQ(tags.value(worked.id()), QSet<QString>{QStringLiteral("infra")});
    EXPECT_EQ(tags.value(watched.id()), QSet<QString>{QStringLiteral("ops")});

    // The id read before the rename still finds the tag, since renaming changes the name and not
    // the id.
    await(service->deleteTag(ops.id()));
    tags = tagsByProject();
    EXPECT_TRUE(tags.value(own.id()).isEmpty());
    EXPECT_EQ(tags.value(watched.id()), QSet<QString>{QStringLiteral("ops")});
    EXPECT_EQ(revisions(watched.id()), watchedBefore) << "nothing of the view-only project waits to be pushed";
}

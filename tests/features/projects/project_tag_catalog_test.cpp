/*
 * Covers the tag catalog and the tags that projects carry, two sets of rows that the service keeps
 * in step. Names are trimmed and lower-cased on the way in, and setting a project's tags also
 * creates missing catalog entries, while renaming or deleting an entry reaches the projects that
 * carry it. Several tests look at the sync registry as well, since its rows decide what other
 * devices are told. Calls that must change nothing are checked by comparing snapshots of the
 * database.
 */
#include "project_db_fixture.h"

#include "features/projects/domain/project_tag_usecases.h"

namespace tovrin::test {
namespace {

using ProjectTagCatalogTest = ProjectDbFixture;

// A missing name is recorded as a failure and a default tag is returned, so the test runs on and
// its later checks may fail too.
ProjectTag entry(const QList<ProjectTag> &catalog, const QString &name) {
    for (const ProjectTag &tag : catalog)
        if (tag.name() == name)
            return tag;
    ADD_FAILURE() << "no catalog entry " << name.toStdString();
    return {};
}

// Keeps the order of the catalog, so comparing the result with a list checks the order as well as
// the names.
QStringList names(const QList<ProjectTag> &catalog) {
    QStringList out;
    for (const ProjectTag &tag : catalog)
        out.append(tag.name());
    return out;
}

TEST_F(ProjectTagCatalogTest, StarterCatalogOnAnEmptyCatalogUsesTheNamesAsIds) {
    // A fresh fixture database already has entries such as solo and office, so the catalog must be
    // emptied to reach the starter path.
    emptyCatalog();
    await(service->ensureStarterCatalog());
    const auto catalog = catalogInOrder();
    ASSERT_EQ(catalog.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const StarterTag &starter = ProjectTagUsecases::starterTags()[i];
        EXPECT_EQ(catalog[i].id(), starter.name);
        EXPECT_EQ(catalog[i].name(), starter.name);
        EXPECT_EQ(catalog[i].colorValue(), starter.colorValue);
        EXPECT_EQ(catalog[i].sortOrder(), i);
    }
    EXPECT_EQ(names(catalog), (QStringList{"office", "business", "solo"}));
}

// The colour 0 stands for none. Reading replaces it with the colour derived from the name, and the
// repair then writes that colour into the row. The starter tags are not added, because the catalog
// already has an entry.
TEST_F(ProjectTagCatalogTest, StarterCatalogOnAFilledCatalogOnlyRepairsColours) {
    emptyCatalog();
    exec(dbRef(), QStringLiteral("INSERT INTO project_tag_catalog (id, name, color_value, created_at) "
                                 "VALUES ('x', 'hobby', 0, 0)"));
    const quint32 nameColour = ProjectTagUsecases::colorValue(QStringLiteral("hobby"));
    EXPECT_EQ(catalogInOrder().first().colorValue(), nameColour) << "read with the colour of its name before the repair";

    await(service->ensureStarterCatalog());
    EXPECT_EQ(names(catalogInOrder()), QStringList{"hobby"});
    // Read with plain SQL, since the catalog list shows the derived colour even while the row
    // still has 0.
    EXPECT_EQ(count(dbRef(), QStringLiteral("SELECT color_value FROM project_tag_catalog WHERE id = 'x'")),
              qint64(nameColour));

    const auto before = snapshot();
    // The result is the number of rows repaired.
    EXPECT_EQ(await(repository->repairTagColors()), 0);
    EXPECT_EQ(snapshot(), before) << "nothing to repair writes nothing";
}

TEST_F(ProjectTagCatalogTest, CreateTagReturnsTheExistingEntryOrAppendsANewOne) {
    emptyCatalog();
    auto created = await(service->createTag(QStringLiteral("  Alpha ")));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->name(), QStringLiteral("alpha"));
    EXPECT_EQ(created->sortOrder(), 0) << "the first entry of an empty catalog";
    EXPECT_EQ(created->colorValue(), ProjectTagUsecases::colorValue(QStringLiteral("alpha")));

    // With the single entry moved to 5, the next one must get 6. A sort order taken from the
    // number of entries would give 1.
    exec(dbRef(), QStringLiteral("UPDATE project_tag_catalog SET sort_order = 5"));
    await(service->ensureStarterCatalog()); // not empty: adds nothing
    const auto before = snapshot();
    const auto again = await(service->createTag(QStringLiteral("ALPHA")));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id(), created->id());
    EXPECT_EQ(again->sortOrder(), 5);
    EXPECT_EQ(snapshot(), before) << "an existing name is returned without a write";

    const auto next = await(service->createTag(QStringLiteral("beta")));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->sortOrder(), 6);

    // A blank name and a name of 31 letters are refused with an empty result, so alpha and beta
    // remain the two rows.
    EXPECT_FALSE(await(service->createTag(QStringLiteral("   "))));
    EXPECT_FALSE(await(service->createTag(QString(31, u'x'))));
    EXPECT_EQ(snapshot().value(QStringLiteral("project_tag_catalog")).size(), 2);
}

TEST_F(ProjectTagCatalogTest, RepositoryCreateTagLetsTheExistingRowWin) {
    const auto catalog = catalogInOrder();
    const ProjectTag solo = entry(catalog, QStringLiteral("solo"));
    // The name solo is taken, so the colour, id and sort order passed here are dropped and the
    // stored entry comes back.
    const auto kept = await(repository->createTag(0xFF000001, QStringLiteral("new-id"), QStringLiteral("solo"), 9));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->id(), solo.id());
    EXPECT_EQ(kept->colorValue(), solo.colorValue());
    EXPECT_EQ(kept->sortOrder(), solo.sortOrder());
    // Only the id exists: nothing is inserted and no entry has the name.
    EXPECT_FALSE(await(repository->createTag(0xFF000001, QStringLiteral("solo"), QStringLiteral("other"), 9)));
}

TEST_F(ProjectTagCatalogTest, SetTagsKeepsTheValidNamesAndCreatesTheirEntries) {
    const Project project = createProject(QStringLiteral("Alpha"));
    // Alpha and alpha become one tag, and the name of 31 letters is dropped without failing the
    // call, so two of the four names are left.
    await(service->setTags(project.id(), {QStringLiteral("Alpha"), QStringLiteral("alpha"), QString(31, u'z'),
                                          QStringLiteral("solo")}));
    EXPECT_EQ(tagsByProject(),
              (ProjectTagsByProject{{project.id(), {QStringLiteral("alpha"), QStringLiteral("solo")}}}));
    EXPECT_TRUE(names(catalogInOrder()).contains(QStringLiteral("alpha")));
    EXPECT_FALSE(names(catalogInOrder()).contains(QString(31, u'z')));

    // Tags that stay are not written again, so they are not sent to other devices again.
    const auto registryRev = [&] {
        return count(dbRef(), QStringLiteral("SELECT rev FROM sync_registry WHERE kind = 'projectTag' AND client_id = ?"),
                     {project.id() + QStringLiteral("/solo")});
    };
    const qint64 rev = registryRev();
    // The new list replaces the old one: alpha goes, office comes and solo stays untouched.
    await(service->setTags(project.id(), {QStringLiteral("solo"), QStringLiteral("office")}));
    EXPECT_EQ(tagsByProject().value(project.id()), (QSet<QString>{"solo", "office"}));
    EXPECT_EQ(registryRev(), rev);

    await(service->setTags(project.id(), {}));
    EXPECT_TRUE(tagsByProject().isEmpty());
}

// The catalog entry keeps its id and place, but the registry key of a project's tag contains the
// name. A rename therefore has to appear there as a deletion of the old key and a live row under
// the new one, for each project that carries the tag.
TEST_F(ProjectTagCatalogTest, RenameReachesEveryProjectAndFilesTheOldKeyAsDeleted) {
    const Project a = createProject(QStringLiteral("Alpha"));
    const Project b = createProject(QStringLiteral("Beta"));
    await(service->setTags(a.id(), {QStringLiteral("draft"), QStringLiteral("solo")}));
    await(service->setTags(b.id(), {QStringLiteral("draft")}));
    const ProjectTag draft = entry(catalogInOrder(), QStringLiteral("draft"));

    EXPECT_TRUE(await(service->renameTag(draft, QStringLiteral(" Ready "))));

    const ProjectTag ready = entry(catalogInOrder(), QStringLiteral("ready"));
    EXPECT_EQ(ready.id(), draft.id());
    EXPECT_EQ(ready.sortOrder(), draft.sortOrder());
    EXPECT_EQ(tagsByProject(), (ProjectTagsByProject{{a.id(), {QStringLiteral("ready"), QStringLiteral("solo")}},
                                                     {b.id(), {QStringLiteral("ready")}}}));
    for (const Project &project : {a, b}) {
        const QString oldKey = project.id() + QStringLiteral("/draft");
        const QString newKey = project.id() + QStringLiteral("/ready");
        EXPECT_EQ(count(dbRef(),
                        QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE kind = 'projectTag' AND client_id = ? "
                                       "AND deleted_at IS NOT NULL"),
                        {oldKey}),
                  1)
            << "other devices must drop " << oldKey.toStdString();
        EXPECT_EQ(count(dbRef(),
                        QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE kind = 'projectTag' AND client_id = ? "
                                       "AND deleted_at IS NULL"),
                        {newKey}),
                  1);
    }
}

TEST_F(ProjectTagCatalogTest, RenamesThatChangeNothingOrCollideWriteNothing) {
    const Project a = createProject(QStringLiteral("Alpha"));
    await(service->setTags(a.id(), {QStringLiteral("draft"), QStringLiteral("later")}));
    // Leaves later on the project but not in the catalog, so that the collision can be found only
    // among the project's own tags.
    exec(dbRef(), QStringLiteral("DELETE FROM project_tag_catalog WHERE name = 'later'"));
    // An entry the editor still shows but another device deleted meanwhile.
    const ProjectTag gone = *await(service->createTag(QStringLiteral("gone")));
    exec(dbRef(), QStringLiteral("DELETE FROM project_tag_catalog WHERE id = ?"), {gone.id()});
    const auto catalog = catalogInOrder();
    const ProjectTag office = entry(catalog, QStringLiteral("office"));
    const ProjectTag draft = entry(catalog, QStringLiteral("draft"));
    // Taken after all the preparation, so that it covers just the renames that follow.
    const auto before = snapshot();

    struct Case {
        const char *what;
        ProjectTag tag;
        QString newName;
        // What the service returns: true also when the entry already has the wanted name and
        // nothing needs writing, false when the rename is refused.
        bool result;
    } cases[] = {
        {"its own name in other letters", office, QStringLiteral("OFFICE"), true},
        {"a blank name", office, QStringLiteral("  "), false},
        {"a name of 31 letters", office, QString(31, u'o'), false},
        {"the name of another entry", office, QStringLiteral("Solo"), false},
        // No entry has "later", but a project that carries "draft" carries "later" too.
        {"a name a project carrying the tag already has", draft, QStringLiteral("Later"), false},
        {"a tag that no longer exists", gone, QStringLiteral("fresh"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of what is expected, so that a call that throws also fails the
        // comparison.
        bool result = !c.result;
        EXPECT_NO_THROW(result = await(service->renameTag(c.tag, c.newName)));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(snapshot(), before);
    }
    // The repository tells apart what the service folds into one false: a name that is taken and a
    // tag that is missing. A rename to the present name has an outcome of its own.
    EXPECT_EQ(await(repository->renameTag(draft.id(), QStringLiteral("later"), {})), TagRenameOutcome::nameTaken);
    EXPECT_EQ(await(repository->renameTag(office.id(), QStringLiteral("solo"), {})), TagRenameOutcome::nameTaken);
    EXPECT_EQ(await(repository->renameTag(gone.id(), QStringLiteral("fresh"), {})), TagRenameOutcome::missing);
    EXPECT_EQ(await(repository->renameTag(office.id(), QStringLiteral("office"), {})), TagRenameOutcome::unchanged);
    EXPECT_EQ(snapshot(), before);
    // The message quotes the name as typed, capital letter included, not in its stored lower-case
    // form.
    EXPECT_EQ(ProjectTagUsecases::alreadyExists(QStringLiteral("Later")),
              QString::fromUtf8("A tag called \"Later\" already exists"));
}

TEST_F(ProjectTagCatalogTest, DeleteRemovesTheTagFromEveryProject) {
    const Project a = createProject(QStringLiteral("Alpha"));
    const Project b = createProject(QStringLiteral("Beta"));
    await(service->setTags(a.id(), {QStringLiteral("draft"), QStringLiteral("solo")}));
    await(service->setTags(b.id(), {QStringLiteral("draft")}));
    const ProjectTag draft = entry(catalogInOrder(), QStringLiteral("draft"));

    await(service->deleteTag(draft.id()));
    EXPECT_FALSE(names(catalogInOrder()).contains(QStringLiteral("draft")));
    // Beta had no other tag, so it drops out of the map altogether instead of staying with an
    // empty set.
    EXPECT_EQ(tagsByProject(), (ProjectTagsByProject{{a.id(), {QStringLiteral("solo")}}}));

    const auto before = snapshot();
    // Deleting an unknown id is no error and leaves the database as it was.
    await(service->deleteTag(QStringLiteral("no-such-id")));
    EXPECT_EQ(snapshot(), before);
}

// The starter tags begin as office 0, business 1 and solo 2. The call names two of them, so solo
// becomes 0 and office 1, which ties office with the unnamed business.
TEST_F(ProjectTagCatalogTest, ReorderAndTheCatalogOrder) {
    emptyCatalog();
    await(service->ensureStarterCatalog());
    await(service->reorderTags({QStringLiteral("solo"), QStringLiteral("office")}));
    // business keeps sort order 1 and lists before office by name.
    EXPECT_EQ(names(catalogInOrder()), (QStringList{"solo", "business", "office"}));
    const auto stored = await(repository->fetchTagCatalog());
    EXPECT_EQ(entry(stored, QStringLiteral("office")).sortOrder(), 1);
    EXPECT_EQ(entry(stored, QStringLiteral("solo")).sortOrder(), 0);
}

} // namespace
} // namespace tovrin::test

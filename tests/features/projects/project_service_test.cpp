/*
 * Runs the project service against a real database: creating, updating, reordering, deleting,
 * listing and reserving task numbers. Most tests act through the service and then read the row
 * back through the fixture, while raw SQL plays the part of a sync or of damaged data. The
 * fixture's clock, the variable now, is moved by hand, so the update times can be compared
 * exactly. Where a call must write nothing, a snapshot of the database from before is compared
 * with one from after.
 */
#include "project_db_fixture.h"

#include "core/db/db_errors.h"
#include "core/utils/app_logger.h"
#include "features/projects/domain/project_usecases.h"
#include "support/patience.h"

#include <QSignalSpy>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace tovrin::test {
namespace {

using ProjectServiceTest = ProjectDbFixture;

// All three names come down to the same base key, WBS, so the later ones get the suffixes 2 and 3.
// The names differ in spaces and letter case to show that neither makes a key distinct.
TEST_F(ProjectServiceTest, CreateDerivesUniqueKeysOverEveryProjectAndPlacesAfterThem) {
    const Project first = createProject(QStringLiteral("Website"));
    const Project second = createProject(QStringLiteral("  Website  "), QStringLiteral("   "));
    // Parked before the third create, so that a key or sort order worked out over active projects
    // alone would give WBS2 and 1 instead of WBS3 and 2.
    await(service->setStatus(second.id(), ProjectStatus::parked));
    const Project third = createProject(QStringLiteral("website"), QStringLiteral("  The shop  "));

    EXPECT_EQ(first.key(), QStringLiteral("WBS"));
    EXPECT_EQ(second.key(), QStringLiteral("WBS2"));
    EXPECT_EQ(third.key(), QStringLiteral("WBS3")) << "a parked project keeps its key taken";
    EXPECT_EQ(first.sortOrder(), 0);
    EXPECT_EQ(third.sortOrder(), 2) << "counted over all statuses";

    EXPECT_EQ(second.name(), QStringLiteral("Website"));
    EXPECT_EQ(second.description(), std::nullopt) << "a blank description is stored as none";
    EXPECT_EQ(third.description(), QStringLiteral("The shop"));
    EXPECT_EQ(third.status(), ProjectStatus::active);
    EXPECT_EQ(third.nextTaskNumber(), 1);
    EXPECT_EQ(third.createdAt(), third.updatedAt());
    EXPECT_FALSE(QUuid::fromString(third.id()).isNull());
    EXPECT_EQ(QUuid::fromString(third.id()).version(), QUuid::Random);

    const auto stored = find(third.id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, third) << "what create returns is what the store holds";
    EXPECT_EQ(stored->createdAt(), third.createdAt());
}

// Keys are compared without regard to letter case: the stored wbs blocks WBS, and the new project
// moves on to WBS2.
TEST_F(ProjectServiceTest, CreateTreatsALowerCaseStoredKeyAsTaken) {
    insertProjectRow(QStringLiteral("raw"), QStringLiteral("wbs"));
    EXPECT_EQ(createProject(QStringLiteral("Website")).key(), QStringLiteral("WBS2"));
}

TEST_F(ProjectServiceTest, CreateFailsOnATakenKeyAndStoresNothing) {
    // Two creates in flight read the same keys before either inserts.
    auto a = service->create(QColor(Qt::red), {}, QStringLiteral("Website"));
    auto b = service->create(QColor(Qt::red), {}, QStringLiteral("Website"));
    // Both calls settled on WBS, so the second insert fails on the key the first one has just
    // stored. The error reaches the caller, and no retry with WBS2 takes place.
    EXPECT_EQ(await(std::move(a)).key(), QStringLiteral("WBS"));
    EXPECT_THROW(await(std::move(b)), db::SqliteError);
    EXPECT_EQ(await(service->fetchAll()).size(), 1);
}

// The update takes the project as the editor opened it and as it was edited, and writes the
// difference between the two. A field that is equal in both is left to the row, even if the row
// has changed since.
TEST_F(ProjectServiceTest, UpdateWritesOnlyTheChangedFieldsOntoTheRowAsItIsNow) {
    const Project project = createProject(QStringLiteral("Website"), QStringLiteral("Shop"));
    // Sync lands while the editor is open: a new colour, a target date and more task numbers.
    exec(dbRef(),
         QStringLiteral("UPDATE projects SET color_value = 4294901760, next_task_number = 9, target_date = 5 "
                        "WHERE id = ?"),
         {project.id()});

    // Moved forward so that the update time checked at the end differs from the creation time.
    now = now.addSecs(60);
    // The editor opened with `project` and changed the name and the description only.
    const Project edited =
        project.copyWith({.name = QStringLiteral("Web shop"), .description = std::optional<QString>()});
    EXPECT_TRUE(await(service->update(project, edited)));
    const auto stored = find(project.id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), QStringLiteral("Web shop"));
    EXPECT_EQ(stored->description(), std::nullopt) << "given as none clears it";
    // 0xFFFF0000 is the 4294901760 written by the SQL above.
    EXPECT_EQ(stored->colorValue(), 0xFFFF0000u) << "the colour the user did not change keeps the synced value";
    EXPECT_EQ(stored->nextTaskNumber(), 9);
    EXPECT_EQ(stored->targetDate(), QDateTime::fromSecsSinceEpoch(5));
    EXPECT_EQ(stored->sortOrder(), project.sortOrder());
    EXPECT_EQ(stored->key(), project.key());
    EXPECT_EQ(stored->updatedAt(), now);
}

// Four ways to have nothing to write: values equal to the stored ones, no values, a difference in
// the update time alone, and an unknown id. The clock has moved on, so a stray write of the update
// time would show up in the snapshot.
TEST_F(ProjectServiceTest, UpdateWithoutADifferenceOrOnAMissingProjectWritesNothing) {
    const Project project = createProject(QStringLiteral("Website"));
    const auto before = snapshot();
    now = now.addSecs(60);
    EXPECT_FALSE(await(service->update(project.id(), {.name = project.name(), .status = ProjectStatus::active})));
    EXPECT_FALSE(await(service->update(project.id(), {})));
    EXPECT_FALSE(await(service->update(project, project.copyWith({.updatedAt = now}))));
    EXPECT_FALSE(await(service->update(QStringLiteral("missing"), {.name = QStringLiteral("X")})));
    // Setting the status of an unknown project ends quietly, unlike reserving a task number for
    // one, which throws.
    await(service->setStatus(QStringLiteral("missing"), ProjectStatus::archived));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ProjectServiceTest, StatusChangesKeepTheSortOrder) {
    createProject(QStringLiteral("Alpha"));
    const Project beta = createProject(QStringLiteral("Beta"));
    for (ProjectStatus status : {ProjectStatus::parked, ProjectStatus::archived, ProjectStatus::active}) {
        now = now.addSecs(5);
        await(service->setStatus(beta.id(), status));
        const auto stored = find(beta.id());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->status(), status);
        // Beta was created second and so has sort order 1; leaving the active list and coming back
        // must not move it.
        EXPECT_EQ(stored->sortOrder(), 1);
        EXPECT_EQ(stored->updatedAt(), now);
    }
}

TEST_F(ProjectServiceTest, ReorderNumbersTheGivenProjectsAndTheListFollows) {
    const Project a = createProject(QStringLiteral("Alpha"));
    const Project b = createProject(QStringLiteral("Beta"));
    const Project c = createProject(QStringLiteral("Gamma"));
    auto stream = service->watchAll();
    // The first value has to arrive before the reorder, so that the match at the end proves a
    // fresh delivery and not just a late first load.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->hasValue(); }, kHangLimitMs));

    now = now.addSecs(100);
    // Each named project gets its position in the list as its sort order: b gets 0 and a gets 1.
    // The unnamed c keeps the 2 from its creation and also its update time.
    await(service->reorder({b, a}));
    const auto stored = await(service->fetchAll());
    ASSERT_EQ(stored.size(), 3);
    // b and c share sort order 0 now: the older one comes first.
    EXPECT_EQ(stored[0].id(), b.id());
    EXPECT_EQ(stored[1].id(), a.id());
    EXPECT_EQ(stored[2].id(), c.id());
    EXPECT_EQ(stored[0].sortOrder(), 0);
    EXPECT_EQ(stored[1].sortOrder(), 1);
    EXPECT_EQ(stored[2].sortOrder(), 2) << "a project not named keeps its place value";
    EXPECT_EQ(stored[0].updatedAt(), now);
    EXPECT_EQ(stored[1].updatedAt(), now);
    EXPECT_EQ(stored[2].updatedAt(), c.updatedAt());

    // The stream delivers on its own schedule, so the test waits until its list equals the fetched
    // one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->value() && *stream->value() == stored; }, kHangLimitMs));
}

TEST_F(ProjectServiceTest, EqualSortOrdersListOlderFirst) {
    insertProjectRow(QStringLiteral("newer"), QStringLiteral("NW"));
    // Without a WHERE clause this reaches just the one row there is so far. The newer project goes
    // in first, so a list in order of insertion would fail the test.
    exec(dbRef(), QStringLiteral("UPDATE projects SET created_at = 20"));
    insertProjectRow(QStringLiteral("older"), QStringLiteral("OL"));
    exec(dbRef(), QStringLiteral("UPDATE projects SET created_at = 10 WHERE id = 'older'"));
    const auto all = await(service->fetchAll());
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].id(), QStringLiteral("older"));
}

// A row that cannot be read (a status from a newer device, a number or a text of the wrong type)
// fails the list and the stream instead of leaving the list one project short; once the row can
// be read again, the stream delivers every project.
TEST_F(ProjectServiceTest, ARowThatCannotBeReadFailsTheListInsteadOfShorteningIt) {
    const Project kept = createProject(QStringLiteral("Website"));
    insertProjectRow(QStringLiteral("odd"), QStringLiteral("OD"));
    auto stream = service->watchAll();
    QSignalSpy failed(stream.get(), &db::QueryStreamBase::failed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream->hasValue() && stream->value()->size() == 2; }, kHangLimitMs));
    // One case each for an unknown status, a text in a number column and a blob in a text column.
    // SQLite stores the last two as given, so the fault comes to light when the row is read.
    for (const char *breaking : {"UPDATE projects SET status = 'paused' WHERE id = 'odd'",
                                 "UPDATE projects SET color_value = 'red' WHERE id = 'odd'",
                                 "UPDATE projects SET name = CAST('Odd' AS BLOB) WHERE id = 'odd'"}) {
        SCOPED_TRACE(breaking);
        // Cleared before the write, so that a failure signalled in the previous round cannot pass
        // for this one.
        failed.clear();
        exec(dbRef(), QString::fromLatin1(breaking));
        // The signal may already have come by now, and wait() reacts to new signals alone, so the
        // recorded ones are looked at first.
        ASSERT_TRUE(!failed.isEmpty() || failed.wait(kHangLimitMs));
        EXPECT_THROW(await(service->fetchAll()), db::DbError);
        EXPECT_THROW(find(QStringLiteral("odd")), db::DbError);

        // The repaired list has two projects, just as before the break, so its size cannot show
        // that the stream has recovered. A higher delivery count can.
        const int delivered = stream->deliveries();
        exec(dbRef(), QStringLiteral("UPDATE projects SET status = 'active', color_value = 0, name = 'Odd' WHERE id = 'odd'"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return stream->deliveries() > delivered; }, kHangLimitMs));
        EXPECT_EQ(stream->value()->size(), 2);
        EXPECT_EQ(await(service->fetchAll()).size(), 2);
    }
    EXPECT_TRUE(std::any_of(stream->value()->cbegin(), stream->value()->cend(),
                            [&](const Project &p) { return p.id() == kept.id(); }));
}

// A reservation hands out the stored next number and raises it by one: 1, 2 and 3 are given, and 4
// is left in the row.
TEST_F(ProjectServiceTest, ReservingNumbersHandsThemOutInOrder) {
    const Project project = createProject(QStringLiteral("Tovrin Kit"));
    ASSERT_EQ(project.key(), QStringLiteral("TK"));
    EXPECT_EQ(await(service->reserveTaskKey(project.id())), (ReservedTaskKey{1, QStringLiteral("TK-1")}));
    EXPECT_EQ(await(service->reserveTaskKey(project.id())), (ReservedTaskKey{2, QStringLiteral("TK-2")}));
    EXPECT_EQ(await(service->reserveTaskKey(project.id())), (ReservedTaskKey{3, QStringLiteral("TK-3")}));
    EXPECT_EQ(find(project.id())->nextTaskNumber(), 4);
    EXPECT_EQ(find(project.id())->updatedAt(), project.updatedAt()) << "only the counter is written";
}

TEST_F(ProjectServiceTest, ConcurrentReservationsGetDistinctNumbers) {
    const Project a = createProject(QStringLiteral("Alpha"));
    const Project b = createProject(QStringLiteral("Beta"));
    constexpr int kPerProject = 40;
    // All in flight at once, interleaved over two projects, before the first is awaited.
    std::vector<QCoro::Task<ReservedTaskKey>> tasks;
    // Even places in the vector belong to Alpha and odd ones to Beta; the loop that awaits them
    // relies on this to sort the results.
    for (int i = 0; i < kPerProject; ++i) {
        tasks.push_back(service->reserveTaskKey(a.id()));
        tasks.push_back(service->reserveTaskKey(b.id()));
    }
    std::vector<qint64> numbersA, numbersB;
    for (size_t i = 0; i < tasks.size(); ++i) {
        // Awaiting takes the task over, so it is moved out of the vector and its slot is not used
        // again.
        const ReservedTaskKey reserved = await(std::move(tasks[i]));
        (i % 2 == 0 ? numbersA : numbersB).push_back(reserved.number);
        EXPECT_EQ(reserved.key, ProjectUsecases::taskKey(i % 2 == 0 ? a.key() : b.key(), reserved.number));
    }
    for (auto *numbers : {&numbersA, &numbersB}) {
        // Numbers need not arrive in the order of the calls. Sorted, they must be exactly 1 to 40,
        // which rules out both duplicates and gaps.
        std::ranges::sort(*numbers);
        std::vector<qint64> expected(kPerProject);
        std::ranges::generate(expected, [n = 0]() mutable { return ++n; });
        EXPECT_EQ(*numbers, expected);
    }
    // After 40 reservations starting at 1, the next free number is 41, counted separately for each
    // project.
    EXPECT_EQ(find(a.id())->nextTaskNumber(), kPerProject + 1);
    EXPECT_EQ(find(b.id())->nextTaskNumber(), kPerProject + 1);
}

TEST_F(ProjectServiceTest, ReservingOnAMissingProjectFailsWithItsIdAndChangesNothing) {
    createProject(QStringLiteral("Alpha"));
    const auto before = snapshot();
    // A try block instead of EXPECT_THROW, because the message must name the missing id.
    try {
        await(service->reserveTaskKey(QStringLiteral("ghost")));
        ADD_FAILURE() << "no error";
    } catch (const ProjectStateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("No project ghost"));
    }
    // The repository reports a missing project with an empty result; the error above is what
    // callers of the service get.
    EXPECT_FALSE(await(repository->reserveTaskNumber(QStringLiteral("ghost"))));
    EXPECT_EQ(snapshot(), before);
}

// Both projects carry solo, so deleting one must leave the other's tag in place. The alpha entry
// stays in the catalog although no project carries it any more.
TEST_F(ProjectServiceTest, DeletingAProjectTakesItsTagsButNotTheCatalogEntries) {
    const Project project = createProject(QStringLiteral("Alpha"));
    const Project other = createProject(QStringLiteral("Beta"));
    await(service->setTags(project.id(), {QStringLiteral("alpha"), QStringLiteral("solo")}));
    await(service->setTags(other.id(), {QStringLiteral("solo")}));
    await(service->deleteProject(project.id()));
    EXPECT_FALSE(find(project.id()));
    EXPECT_EQ(tagsByProject(), (ProjectTagsByProject{{other.id(), {QStringLiteral("solo")}}}));
    EXPECT_EQ(count(dbRef(), QStringLiteral("SELECT COUNT(*) FROM project_tag_catalog WHERE name = 'alpha'")), 1);
}

} // namespace
} // namespace tovrin::test

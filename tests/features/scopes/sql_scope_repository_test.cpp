/*
 * Runs the roadmap repository against the fixture's database and checks what each kind of write
 * changes and what it must leave alone. Rows are put in through the fixture's helpers or raw SQL,
 * the repository call under test is awaited, and the result is read back through fetch and find
 * calls or by SQL where a single column matters. Watch streams deliver through the Qt event loop,
 * so tests that use them have to keep processing events while they wait. Saves, patches and
 * reorders are held apart: a save writes a whole record, a patch only the given fields, a reorder
 * only positions.
 */
#include "roadmap_db_fixture.h"

#include "core/db/db_errors.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

using RoadmapRepositoryTest = RoadmapDbTest;

// Keeps the order of the records, so comparing the result with a list checks sorting as well as
// membership.
QStringList idsOf(const auto &records) {
    QStringList ids;
    for (const auto &r : records)
        ids.append(r.id());
    return ids;
}

// Compares with the stream's running total, not with deliveries since the call: a caller that has
// seen the first one passes 2 to wait for the next. The loop processes events because a delivery
// cannot arrive while this thread is blocked.
template <class T> void waitForDeliveries(const RoadmapStream<T> &stream, int n) {
    while (stream->deliveries() < n)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

TEST_F(RoadmapRepositoryTest, StreamsEmitOnListenAndAfterEachWriteOfTheTablesTheyRead) {
    auto scopes = repository->watchScopes(QStringLiteral("p1"));
    auto phases = repository->watchPhases(QStringLiteral("p1"));
    auto versions = repository->watchVersions(QStringLiteral("p1"));
    // Each stream needs its first delivery before value() is read below; it comes from listening
    // alone, as nothing has been written yet.
    waitForDeliveries(scopes, 1);
    waitForDeliveries(phases, 1);
    waitForDeliveries(versions, 1);
    EXPECT_TRUE(scopes->value()->isEmpty());
    EXPECT_TRUE(phases->value()->isEmpty());
    EXPECT_TRUE(versions->value()->isEmpty());

    // The scope with position 1 is written first, so the expected order a, b can only come from
    // sorting by position, not from the order of the inserts.
    scope(QStringLiteral("b"), 1);
    scope(QStringLiteral("a"), 0);
    phase(QStringLiteral("ph"), QStringLiteral("a"));
    waitForDeliveries(phases, 2);
    // The scopes stream may deliver between the two inserts and show only b, so the loop waits for
    // the final contents of both lists instead of a number of deliveries.
    while (idsOf(*scopes->value()) != QStringList{QStringLiteral("a"), QStringLiteral("b")} ||
           phases->value()->size() != 1)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    // The phases stream also follows its scopes: deleting the scope takes the phase with it.
    // A delivery of the insert may still be on its way: wait for the value, not a count.
    await(repository->deleteScope(QStringLiteral("a")));
    // Ends the wait after 5 seconds, so a cascade that never reaches the stream shows up as a
    // failed expectation below. The 50 ms limit on each pass brings the loop back to the deadline
    // check.
    QDeadlineTimer deadline(5000);
    while (!phases->value()->isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(phases->value()->isEmpty());
    // Still the one delivery from listening: writes to scopes and phases must not wake a stream
    // that reads neither.
    EXPECT_EQ(versions->deliveries(), 1) << "versions were never written";

    version(QStringLiteral("v1"), QStringLiteral("1.0.0"));
    waitForDeliveries(versions, 2);
    EXPECT_EQ(idsOf(*versions->value()), QStringList{QStringLiteral("v1")});
}

TEST_F(RoadmapRepositoryTest, ReadsAreLimitedToTheProject) {
    addProject(QStringLiteral("p2"), QStringLiteral("OTH"));
    scope(QStringLiteral("mine"));
    phase(QStringLiteral("ph-mine"), QStringLiteral("mine"));
    // Saved directly because it needs project p2, while the helper's scopes land in p1.
    await(repository->saveScope(ProjectScope({.id = QStringLiteral("theirs"), .projectId = QStringLiteral("p2"),
                                              .name = QStringLiteral("Other"), .createdAt = at(1), .updatedAt = at(1)})));
    // The call names a scope but no project, so only the scope "theirs" ties this phase to p2.
    // Reading the phases of p1 therefore has to go through the scopes.
    phase(QStringLiteral("ph-theirs"), QStringLiteral("theirs"));

    EXPECT_EQ(idsOf(await(repository->fetchScopes(QStringLiteral("p1")))), QStringList{QStringLiteral("mine")});
    EXPECT_EQ(idsOf(await(repository->fetchPhases(QStringLiteral("p1")))), QStringList{QStringLiteral("ph-mine")});
    // An unknown project gives an empty list and an unknown id an empty optional; neither is an
    // error.
    EXPECT_TRUE(await(repository->fetchScopes(QStringLiteral("nobody"))).isEmpty());
    EXPECT_FALSE(await(repository->findScope(QStringLiteral("gone"))).has_value());
}

// A re-save is an upsert on the id: the row's children stay, and every column is written again.
TEST_F(RoadmapRepositoryTest, ResavingARecordKeepsItsChildren) {
    const ProjectScope s = scope(QStringLiteral("s1"));
    const ScopePhase p = phase(QStringLiteral("ph1"), QStringLiteral("s1"));
    const ProjectVersion v = version(QStringLiteral("v1"), QStringLiteral("1.0.0"));
    note(QStringLiteral("n1"), QStringLiteral("v1"), QStringLiteral("TVK-1-abc"), 0, QStringLiteral("ph1"));
    addTask(QStringLiteral("t1"), 1, QStringLiteral("Task"), QStringLiteral("todo"), QStringLiteral("ph1"));

    // Every parent saved again here has children: s1 has ph1, ph1 has t1 and n1, and v1 has n1. If
    // a save removed the old row before inserting the new one, the delete cascades would run: ph1
    // and n1 would go and t1 would lose its phase. The counts below would show that.
    await(repository->saveScope(s.copyWith({.name = QStringLiteral("Renamed"), .updatedAt = at(500)})));
    await(repository->savePhase(p.copyWith({.name = QStringLiteral("Renamed"), .updatedAt = at(500)})));
    await(repository->saveVersion(v.copyWith({.name = QStringLiteral("1.0.1"), .updatedAt = at(500)})));
    // Starts from v as first stored, not from the renamed copy, so this save also puts the name
    // back to 1.0.0 along with moving the creation time.
    ProjectVersion::Fields moved = v.fields();
    moved.createdAt = at(42);
    await(repository->saveVersion(ProjectVersion(moved)));

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM scope_phases WHERE scope_id = 's1'")), 1);
    EXPECT_EQ(text(QStringLiteral("SELECT scope_phase_id FROM tasks WHERE id = 't1'")), QStringLiteral("ph1"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM release_notes WHERE version_id = 'v1' AND "
                                   "scope_phase_id = 'ph1'")),
              1);
    EXPECT_EQ(await(repository->findScope(QStringLiteral("s1")))->name(), QStringLiteral("Renamed"));
    EXPECT_EQ(await(repository->findVersion(QStringLiteral("v1")))->createdAt(), at(42))
        << "a save writes every column, the creation time too";
}

TEST_F(RoadmapRepositoryTest, ReorderWritesPositionsOnlyAndSkipsUnknownIds) {
    // The starting positions 5, 6 and 7 differ from all positions expected later, so a row the
    // reorder did not touch would be noticed.
    scope(QStringLiteral("a"), 5);
    scope(QStringLiteral("b"), 6);
    scope(QStringLiteral("c"), 7);
    phase(QStringLiteral("p1"), QStringLiteral("a"), 0);
    phase(QStringLiteral("p2"), QStringLiteral("a"), 1);

    // A position is the index in the given list, and an unknown id still uses up its index: c gets
    // 0, "gone" would be 1, a gets 2 and b gets 3. The gap does no harm to the order.
    await(repository->reorderScopes({QStringLiteral("c"), QStringLiteral("gone"), QStringLiteral("a"),
                                     QStringLiteral("b")}));
    await(repository->reorderPhases({QStringLiteral("p2"), QStringLiteral("p1")}));

    // Here "p1" is the project; the phase of the same id, reordered above, is a separate record.
    const auto scopes = await(repository->fetchScopes(QStringLiteral("p1")));
    ASSERT_EQ(idsOf(scopes), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(scopes[0].sortOrder(), 0);
    EXPECT_EQ(scopes[1].sortOrder(), 2);
    EXPECT_EQ(scopes[2].sortOrder(), 3);
    EXPECT_EQ(await(repository->findPhase(QStringLiteral("p2")))->sortOrder(), 0);
    EXPECT_EQ(await(repository->findPhase(QStringLiteral("p1")))->sortOrder(), 1);
    // The rows were created with the time 100 and must still carry it: a reorder does not count as
    // an edit of the record.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM project_scopes WHERE updated_at != 100")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM scope_phases WHERE updated_at != 100")), 0);
}

TEST_F(RoadmapRepositoryTest, DeletesFollowTheDesignedCascades) {
    // Scope s1 defaults to v1 and holds phase a; s2 has no default and holds b, which names v2,
    // and c, which names nothing. Each phase has one task, and a and b have one entry each. The
    // deletes below run in sequence, so each starts from what the one before left.
    version(QStringLiteral("v1"), QStringLiteral("1.0.0"));
    version(QStringLiteral("v2"), QStringLiteral("2.0.0"));
    scope(QStringLiteral("s1"), 0, QStringLiteral("v1"));
    scope(QStringLiteral("s2"), 1);
    phase(QStringLiteral("a"), QStringLiteral("s1"), 0, QStringLiteral("v1"));
    phase(QStringLiteral("b"), QStringLiteral("s2"), 0, QStringLiteral("v2"));
    phase(QStringLiteral("c"), QStringLiteral("s2"), 1);
    addTask(QStringLiteral("ta"), 1, QStringLiteral("In a"), QStringLiteral("done"), QStringLiteral("a"));
    addTask(QStringLiteral("tb"), 2, QStringLiteral("In b"), QStringLiteral("todo"), QStringLiteral("b"));
    addTask(QStringLiteral("tc"), 3, QStringLiteral("In c"), QStringLiteral("todo"), QStringLiteral("c"));
    note(QStringLiteral("na"), QStringLiteral("v1"), QStringLiteral("TVK-1-abc"), 0, QStringLiteral("a"));
    note(QStringLiteral("nb"), QStringLiteral("v2"), QStringLiteral("TVK-2-abc"), 0, QStringLiteral("b"));

    // A phase: its tasks and entries lose it, nothing else goes.
    EXPECT_EQ(await(repository->taskCountFor(QStringLiteral("b"))), 1);
    await(repository->deletePhase(QStringLiteral("b")));
    EXPECT_EQ(await(repository->taskCountFor(QStringLiteral("b"))), 0);
    EXPECT_EQ(text(QStringLiteral("SELECT scope_phase_id FROM tasks WHERE id = 'tb'")), std::nullopt);
    EXPECT_EQ(text(QStringLiteral("SELECT scope_phase_id FROM release_notes WHERE id = 'nb'")), std::nullopt);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 3);

    // A scope: its phases go; their tasks stay without a phase.
    await(repository->deleteScope(QStringLiteral("s2")));
    // Phase b is already gone at this point, so c is the one that shows the cascade from s2.
    EXPECT_FALSE(await(repository->findPhase(QStringLiteral("c"))).has_value());
    EXPECT_EQ(text(QStringLiteral("SELECT scope_phase_id FROM tasks WHERE id = 'tc'")), std::nullopt);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tasks")), 3);

    // A version: its entries go; the phase and scope that named it keep the id.
    await(repository->deleteVersion(QStringLiteral("v1")));
    EXPECT_TRUE(await(repository->fetchNotes(QStringLiteral("v1"))).isEmpty());
    // The ids now point at no version, which is intended: ScopesState::versionOf answers such a
    // phase with nothing, whereas an emptied id would make it take the scope's default instead.
    EXPECT_EQ(await(repository->findPhase(QStringLiteral("a")))->versionId(), QStringLiteral("v1"));
    EXPECT_EQ(await(repository->findScope(QStringLiteral("s1")))->defaultVersionId(), QStringLiteral("v1"));
    // Entry nb outlives its phase b and the scope s2, because an entry belongs to its version.
    EXPECT_EQ(await(repository->fetchNotes(QStringLiteral("v2"))).size(), 1);
}

TEST_F(RoadmapRepositoryTest, PublishedCountsOnlyThePhasesOwnVersionWithAReleaseAddress) {
    version(QStringLiteral("released"), QStringLiteral("1.0.0"), {}, QStringLiteral("https://example.org/1.0.0"));
    version(QStringLiteral("planned"), QStringLiteral("2.0.0"));
    version(QStringLiteral("deleted"), QStringLiteral("3.0.0"), {}, QStringLiteral("https://example.org/3.0.0"));
    scope(QStringLiteral("s"), 0, QStringLiteral("released"));
    // Names no version itself. Its scope's default has a release address, and still the phase must
    // not count as published.
    phase(QStringLiteral("by-default"), QStringLiteral("s"));
    phase(QStringLiteral("own-released"), QStringLiteral("s"), 1, QStringLiteral("released"));
    phase(QStringLiteral("own-planned"), QStringLiteral("s"), 2, QStringLiteral("planned"));
    phase(QStringLiteral("own-deleted"), QStringLiteral("s"), 3, QStringLiteral("deleted"));
    // Deleted only after the phase was saved with it, which leaves "own-deleted" with an id that
    // leads to no version. The lookup must give false for it, as it does for a phase that does not
    // exist.
    await(repository->deleteVersion(QStringLiteral("deleted")));

    const QList<std::pair<QString, bool>> cases = {{QStringLiteral("by-default"), false},
                                                   {QStringLiteral("own-released"), true},
                                                   {QStringLiteral("own-planned"), false},
                                                   {QStringLiteral("own-deleted"), false},
                                                   {QStringLiteral("no-such-phase"), false}};
    for (const auto &[id, published] : cases)
        EXPECT_EQ(await(repository->isPhasePublished(id)), published) << id.toStdString();
}

TEST_F(RoadmapRepositoryTest, ResavedEntryKeepsItsIdentityAndTakesTheRest) {
    version(QStringLiteral("v1"), QStringLiteral("1.0.0"));
    version(QStringLiteral("v2"), QStringLiteral("2.0.0"));
    scope(QStringLiteral("s"));
    phase(QStringLiteral("ph"), QStringLiteral("s"));
    note(QStringLiteral("n1"), QStringLiteral("v1"), QStringLiteral("TVK-1-abc"), 0);

    // The spy is attached after the setup, so that it counts what the empty save causes. Waiting
    // for a quiet database before the check gives a late change signal the time to be counted.
    QSignalSpy changes(database.get(), &db::AppDatabase::tablesChanged);
    await(repository->saveNotes({}));
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_EQ(changes.count(), 0) << "an empty list writes nothing";

    // Every field except the id differs from the stored entry, so each check below tells whether
    // the old or the new value won. The version, task key and creation time must stay as first
    // stored; the other fields are taken over.
    await(repository->saveNotes({ReleaseNote({.id = QStringLiteral("n1"),
                                              .versionId = QStringLiteral("v2"),
                                              .scopePhaseId = QStringLiteral("ph"),
                                              .kind = ReleaseNoteKind::fix,
                                              .summary = QStringLiteral("Reworded"),
                                              .taskKey = QStringLiteral("TVK-9-zzz"),
                                              .isEdited = true,
                                              .sortOrder = 4,
                                              .createdAt = at(900),
                                              .updatedAt = at(950)})}));
    // Read under v1 although the save said v2. Had the entry moved, the list would be empty, and
    // the ASSERT would stop the test before first() is called on it.
    const auto stored = await(repository->fetchNotes(QStringLiteral("v1")));
    ASSERT_EQ(stored.size(), 1);
    const ReleaseNote &n = stored.first();
    EXPECT_EQ(n.versionId(), QStringLiteral("v1"));
    EXPECT_EQ(n.taskKey(), QStringLiteral("TVK-1-abc"));
    // The creation time from the first save, not the 900 given above. This differs from
    // saveVersion, which overwrites the creation time.
    EXPECT_EQ(n.createdAt(), at(100));
    EXPECT_EQ(n.scopePhaseId(), QStringLiteral("ph"));
    EXPECT_EQ(n.kind(), ReleaseNoteKind::fix);
    EXPECT_EQ(n.summary(), QStringLiteral("Reworded"));
    EXPECT_TRUE(n.isEdited());
    EXPECT_EQ(n.sortOrder(), 4);
    EXPECT_EQ(n.updatedAt(), at(950));
}

TEST_F(RoadmapRepositoryTest, AFailingBatchWritesNothing) {
    version(QStringLiteral("v1"), QStringLiteral("1.0.0"));
    const ReleaseNote good({.id = QStringLiteral("good"), .versionId = QStringLiteral("v1"),
                            .summary = QStringLiteral("Fine"), .createdAt = at(1), .updatedAt = at(1)});
    // Only the empty summary makes this entry invalid. It comes after the good one in the batch,
    // so a save that wrote entry by entry would leave "good" behind for the count below to find.
    const ReleaseNote empty({.id = QStringLiteral("empty"), .versionId = QStringLiteral("v1"), .summary = QString(),
                             .createdAt = at(1), .updatedAt = at(1)});
    EXPECT_THROW(await(repository->saveNotes({good, empty})), db::InvalidDataError);
    // A single record is checked as well: a name of 61 characters is refused, and no scope is
    // written.
    EXPECT_THROW(await(repository->saveScope(ProjectScope({.id = QStringLiteral("long"), .projectId = QStringLiteral("p1"),
                                                           .name = QString(61, u'x'), .createdAt = at(1),
                                                           .updatedAt = at(1)}))),
                 db::InvalidDataError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM release_notes")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM project_scopes")), 0);
}

// Editors' saves write only what changed: what sync brought meanwhile stays.
TEST_F(RoadmapRepositoryTest, PatchesWriteOnlyTheGivenFields) {
    version(QStringLiteral("v1"), QStringLiteral("1.0.0"));
    scope(QStringLiteral("s"), 0, QStringLiteral("v1"));
    phase(QStringLiteral("ph"), QStringLiteral("s"), 0, QStringLiteral("v1"));
    // Raw SQL plays the part of sync, changing columns behind the back of an editor that loaded
    // the records earlier. There is one row in each table, so the updates need no WHERE.
    exec(*database, QStringLiteral("UPDATE project_scopes SET description = 'synced', status = 'active'"));
    exec(*database, QStringLiteral("UPDATE scope_phases SET goal = 'synced', deadline = 500"));
    exec(*database, QStringLiteral("UPDATE versions SET released_at = 700, release_url = 'https://x.org/1'"));

    // A field left out of a patch means "leave as it is", so it cannot also mean "set to nothing".
    // Emptying the version therefore takes a flag of its own, here and for the phase.
    EXPECT_TRUE(await(repository->patchScope(QStringLiteral("s"), {.name = QStringLiteral("New"),
                                                                   .clearDefaultVersion = true,
                                                                   .updatedAt = at(800)})));
    EXPECT_TRUE(await(repository->patchPhase(QStringLiteral("ph"), {.name = QStringLiteral("New"),
                                                                    .clearVersion = true,
                                                                    .updatedAt = at(800)})));
    EXPECT_TRUE(await(repository->patchVersion(QStringLiteral("v1"), {.notes = QStringLiteral("Body"),
                                                                      .updatedAt = at(800)})));
    // A patch never inserts: for an unknown id it returns false, and the count at the end still
    // finds one scope. A save of the same id would have created the row.
    EXPECT_FALSE(await(repository->patchScope(QStringLiteral("gone"), {.name = QStringLiteral("X"),
                                                                       .updatedAt = at(800)})));

    const ProjectScope s = *await(repository->findScope(QStringLiteral("s")));
    EXPECT_EQ(s.name(), QStringLiteral("New"));
    EXPECT_EQ(s.description(), QStringLiteral("synced"));
    EXPECT_EQ(s.status(), DeliveryStatus::active);
    EXPECT_EQ(s.defaultVersionId(), std::nullopt);
    const ScopePhase p = *await(repository->findPhase(QStringLiteral("ph")));
    EXPECT_EQ(p.goal(), QStringLiteral("synced"));
    // The deadline was written as the plain number 500 and comes back as at(500), so the column
    // holds seconds since the epoch.
    EXPECT_EQ(p.deadline(), at(500));
    EXPECT_EQ(p.versionId(), std::nullopt);
    EXPECT_EQ(p.updatedAt(), at(800));
    const ProjectVersion v = *await(repository->findVersion(QStringLiteral("v1")));
    EXPECT_EQ(v.notes(), QStringLiteral("Body"));
    EXPECT_EQ(v.releasedAt(), at(700));
    EXPECT_EQ(v.releaseUrl(), QStringLiteral("https://x.org/1"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM project_scopes")), 1);
}

} // namespace
} // namespace tovrin::test

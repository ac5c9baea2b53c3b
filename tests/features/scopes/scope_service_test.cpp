/*
 * Checks how scopes, phases, versions and release notes are created, edited, finished and deleted,
 * mostly by calling the service and then comparing what the repository or plain SQL reads back.
 * The tests lean on the fixture's `service`, `repository` and `database`, and on its `now`, which
 * stands still until a test moves it, so expected times can be compared exactly. Service calls
 * return coroutines that `await` runs to their result; tests about overlapping calls therefore
 * start several before awaiting the first. The drafting tests add a set of versions, scopes,
 * phases and labels on top, and run tasks through a task source into `draftNotes`.
 */
#include "roadmap_db_fixture.h"

#include "core/db/db_errors.h"
#include "features/scopes/data/task_service_roadmap_task_source.h"

#include <QSignalSpy>

#include <gtest/gtest.h>


namespace tovrin::test {
namespace {

using ScopeServiceTest = RoadmapDbTest;

TEST_F(ScopeServiceTest, NewScopesAndPhasesGoAtTheEnd) {
    // The padded name checks that the service trims before saving: "  Launch  " is returned and
    // stored as "Launch".
    const ProjectScope first = await(service->createScope(QStringLiteral("  Launch  "), QStringLiteral("p1")));
    const ProjectScope second = await(service->createScope(QStringLiteral("After"), QStringLiteral("p1")));
    EXPECT_EQ(first.name(), QStringLiteral("Launch"));
    EXPECT_EQ(first.status(), DeliveryStatus::planned);
    EXPECT_EQ(first.sortOrder(), 0);
    EXPECT_EQ(second.sortOrder(), 1);
    EXPECT_EQ(first.createdAt(), now);
    EXPECT_EQ(await(repository->findScope(first.id()))->name(), QStringLiteral("Launch"));

    // The arguments run deadline, name, scope id, version id; the two optional ones sit at either
    // end, so they are easy to swap by mistake.
    for (const QString &name : {QStringLiteral("Design"), QStringLiteral("Build"), QStringLiteral("Test")})
        await(service->createPhase(std::nullopt, name, first.id(), std::nullopt));
    // This fourth phase belongs to the other scope and must not affect the numbering below.
    // Counting phases across scopes would give "Phase 5" at sort order 4 instead of "Phase 4" at
    // 3.
    await(service->createPhase(std::nullopt, QStringLiteral("Other scope"), second.id(), std::nullopt));

    // A scope with three phases: a blank name becomes "Phase 4" at sort order 3.
    for (const QString &blank : {QString(), QStringLiteral("   ")}) {
        const ScopePhase phase =
            await(service->createPhase(now.addDays(7), blank, first.id(), QStringLiteral("v9")));
        EXPECT_EQ(phase.name(), QStringLiteral("Phase 4"));
        EXPECT_EQ(phase.sortOrder(), 3);
        EXPECT_EQ(phase.status(), DeliveryStatus::planned);
        EXPECT_EQ(phase.deadline(), now.addDays(7));
        EXPECT_EQ(phase.versionId(), QStringLiteral("v9"));
        // Removing the phase brings the scope back to three, so the second blank name meets the
        // same state and must again give "Phase 4" at 3.
        await(repository->deletePhase(phase.id()));
    }
}

TEST_F(ScopeServiceTest, WithTheDefaultClockWhatIsCreatedEqualsWhatIsReadBack) {
    // The store keeps whole seconds; a clock with milliseconds would return times that differ
    // from the stored ones.
    ScopeService realTime(repository);
    // `realTime` gets no clock of its own, unlike the fixture's service, whose times follow `now`.
    // Both services write through the same repository, so the rows can be read back below.
    const ProjectScope scope = await(realTime.createScope(QStringLiteral("Launch"), QStringLiteral("p1")));
    const ScopePhase phase = await(realTime.createPhase(std::nullopt, QStringLiteral("Build"), scope.id(), std::nullopt));
    const ProjectScope storedScope = *await(repository->findScope(scope.id()));
    const ScopePhase storedPhase = *await(repository->findPhase(phase.id()));
    // Comparing with the stored value shows the two agree; this line also pins down that the
    // returned time is already cut to whole seconds.
    EXPECT_EQ(scope.createdAt().time().msec(), 0);
    EXPECT_EQ(scope.createdAt(), storedScope.createdAt());
    EXPECT_EQ(scope.updatedAt(), storedScope.updatedAt());
    EXPECT_EQ(phase.createdAt(), storedPhase.createdAt());
    EXPECT_EQ(phase.updatedAt(), storedPhase.updatedAt());
}

// The reference from a phase to its scope is enforced by the store: the save fails cleanly.
TEST_F(ScopeServiceTest, APhaseForAScopeThatNoLongerExistsIsNotSaved) {
    WarningLog log;
    const ProjectScope gone = await(service->createScope(QStringLiteral("Gone"), QStringLiteral("p1")));
    const ScopePhase kept = await(service->createPhase(std::nullopt, QStringLiteral("Kept"), gone.id(), std::nullopt));
    // Deleting the scope takes its phase "Kept" with it, which is why the phase count further down
    // is 0 and not 1.
    await(service->deleteScope(gone.id()));
    // Counted after the delete, so whatever the earlier steps put in the registry is already
    // included. Any later difference could only come from the refused save or the edit.
    const qint64 registryBefore = count(QStringLiteral("SELECT COUNT(*) FROM sync_registry"));

    try {
        await(service->createPhase(std::nullopt, QString(), gone.id(), std::nullopt));
        // Reached only if no exception came. `FAIL()` also leaves the test, so the checks below
        // don't run on a phase that should not exist.
        FAIL() << "the save should have been refused";
    } catch (const MissingScopeError &error) {
        EXPECT_EQ(error.scopeId(), gone.id());
        EXPECT_STREQ(error.what(), "That scope no longer exists");
    }
    // An edit of a phase that went with its scope writes nothing either.
    EXPECT_FALSE(await(service->editPhase(kept.id(), {.name = QStringLiteral("Again")})));

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM scope_phases")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_registry")), registryBefore);
    // An assert and not an expect, because the next lines index the first warning and an empty
    // list would be read out of range. Exactly one warning also means that the edit of the
    // vanished phase logged nothing.
    ASSERT_EQ(log.warnings.size(), 1);
    EXPECT_TRUE(log.warnings[0].contains(gone.id())) << log.warnings[0].toStdString();
    EXPECT_TRUE(log.warnings[0].contains(QStringLiteral("no longer exists")));
}

TEST_F(ScopeServiceTest, FinishingAndReopeningAPhase) {
    const ProjectScope s = await(service->createScope(QStringLiteral("S"), QStringLiteral("p1")));
    const ScopePhase p =
        await(service->createPhase(std::nullopt, QStringLiteral("Build"), s.id(), QStringLiteral("v1")));
    addTask(QStringLiteral("open"), 1, QStringLiteral("Open"), QStringLiteral("todo"), p.id());

    // The clock moves on a minute so that the finish time differs from the creation time;
    // otherwise a `finishedAt` copied from `createdAt` would pass unnoticed.
    now = now.addSecs(60);
    // `finishPhase` reports through its result: no value means it worked, and a text is the reason
    // for refusing. Passing no version leaves the phase's own one in place.
    EXPECT_EQ(await(service->finishPhase(p.id(), std::nullopt)), std::nullopt);
    ScopePhase finished = *await(repository->findPhase(p.id()));
    EXPECT_EQ(finished.status(), DeliveryStatus::finished);
    EXPECT_EQ(finished.finishedAt(), now);
    EXPECT_EQ(finished.updatedAt(), now);
    EXPECT_EQ(finished.versionId(), QStringLiteral("v1")) << "no version chosen keeps its own";
    EXPECT_EQ(text(QStringLiteral("SELECT status FROM tasks WHERE id = 'open'")), QStringLiteral("todo"));

    // The refusal must come before any write. The call names v2, yet the phase still has v1 on the
    // next line.
    EXPECT_EQ(await(service->finishPhase(p.id(), QStringLiteral("v2"))), QStringLiteral("That phase is already finished"));
    EXPECT_EQ(await(repository->findPhase(p.id()))->versionId(), QStringLiteral("v1"));

    now = now.addSecs(60);
    await(service->reopenPhase(p.id()));
    const ScopePhase reopened = *await(repository->findPhase(p.id()));
    // Reopening gives "active", not the "planned" the phase had before it was finished, and clears
    // the finish time while keeping the version.
    EXPECT_EQ(reopened.status(), DeliveryStatus::active);
    EXPECT_EQ(reopened.finishedAt(), std::nullopt);
    EXPECT_EQ(reopened.versionId(), QStringLiteral("v1"));

    // Once reopened, the phase can be finished again, and this time the chosen version replaces
    // v1.
    EXPECT_EQ(await(service->finishPhase(p.id(), QStringLiteral("v2"))), std::nullopt);
    EXPECT_EQ(await(repository->findPhase(p.id()))->versionId(), QStringLiteral("v2"));

    EXPECT_EQ(await(service->finishPhase(QStringLiteral("gone"), std::nullopt)),
              QStringLiteral("That phase no longer exists"));
    // Reopening an unknown id is silently ignored. The count that follows shows that no row was
    // created for it.
    await(service->reopenPhase(QStringLiteral("gone")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM scope_phases")), 1);
}

TEST_F(ScopeServiceTest, DeletingAPhaseIsRefusedOnceItsVersionWasPublished) {
    // The fourth argument is a release URL, which this version has and which goes with the refusal
    // expected for the phase "shipped".
    version(QStringLiteral("out"), QStringLiteral("1.0.0"), {}, QStringLiteral("https://example.org/1.0.0"));
    scope(QStringLiteral("s"));
    phase(QStringLiteral("shipped"), QStringLiteral("s"), 0, QStringLiteral("out"));
    phase(QStringLiteral("open"), QStringLiteral("s"), 1);
    phase(QStringLiteral("empty"), QStringLiteral("s"), 2);
    addTask(QStringLiteral("t1"), 1, QStringLiteral("One"), QStringLiteral("done"), QStringLiteral("open"));
    addTask(QStringLiteral("t2"), 2, QStringLiteral("Shipped"), QStringLiteral("done"), QStringLiteral("shipped"));
    addTask(QStringLiteral("t3"), 3, QStringLiteral("Also shipped"), QStringLiteral("done"), QStringLiteral("shipped"));

    const QString refusal = QStringLiteral("This shipped in a published version. Remove it from that release first.");
    // The description holds two independent parts: the reason for refusing, if there is one, and
    // what would happen to the tasks. The second is filled in even when the first forbids the
    // deletion. The three phases cover the plural, singular and empty wording with 2, 1 and 0
    // tasks.
    EXPECT_EQ(await(service->describePhaseDeletion(QStringLiteral("shipped"))),
              (PhaseDeletion{refusal, QStringLiteral("2 tasks will be moved out of it, not deleted.")}));
    EXPECT_EQ(await(service->describePhaseDeletion(QStringLiteral("open"))),
              (PhaseDeletion{std::nullopt, QStringLiteral("1 task will be moved out of it, not deleted.")}));
    EXPECT_EQ(await(service->describePhaseDeletion(QStringLiteral("empty"))),
              (PhaseDeletion{std::nullopt, QStringLiteral("Nothing is assigned to it.")}));

    // `deletePhase` makes the check itself and does not rely on the caller having asked for the
    // description first; it returns the same text and the phase stays.
    EXPECT_EQ(await(service->deletePhase(QStringLiteral("shipped"))), refusal);
    EXPECT_TRUE(await(repository->findPhase(QStringLiteral("shipped"))).has_value());
    EXPECT_EQ(await(service->deletePhase(QStringLiteral("open"))), std::nullopt);
    EXPECT_FALSE(await(repository->findPhase(QStringLiteral("open"))).has_value());
    // The task outlives its phase; only its reference to the phase is emptied.
    EXPECT_EQ(text(QStringLiteral("SELECT scope_phase_id FROM tasks WHERE id = 't1'")), std::nullopt);
}

TEST_F(ScopeServiceTest, VersionDuplicatesIgnoreCaseAndBlanksAndCompareBuildNumbers) {
    // The stored name has blanks on both sides, so the first step matches it only if stored names
    // are trimmed for the comparison as well as typed ones.
    version(QStringLiteral("old"), QStringLiteral(" 1.4.0 "));

    // One attempt to create a version. A `refusal` without a value means that the attempt must
    // succeed. The steps run in order against the same table, so each one also sees the versions
    // accepted before it.
    struct Step {
        std::optional<qint64> build;
        QString name;
        std::optional<QString> refusal;
    };
    const QList<Step> steps = {
        {std::nullopt, QStringLiteral("1.4.0"), QStringLiteral("Version 1.4.0 already exists")},
        {std::nullopt, QStringLiteral("  1.4.0"), QStringLiteral("Version 1.4.0 already exists")},
        {12, QStringLiteral("1.4.0"), std::nullopt},
        {12, QStringLiteral("1.4.0 "), QStringLiteral("Version 1.4.0+12 already exists")},
        {12, QStringLiteral("1.4.0-RC"), std::nullopt},
        {12, QStringLiteral("1.4.0-rc"), QStringLiteral("Version 1.4.0-rc+12 already exists")},
        {13, QStringLiteral("1.4.0"), std::nullopt},
    };
    // Starts at 1 for the version "old" stored above, and serves both as the next expected sort
    // order and as the expected row count. Three of the seven steps are accepted, at sort orders
    // 1, 2 and 3, so it ends at 4.
    qint64 created = 1;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name.toStdString());
        try {
            const ProjectVersion v = await(service->createVersion(step.build, step.name, QStringLiteral("p1")));
            // Catches a duplicate that was wrongly accepted. The opposite case, a wrong refusal,
            // fails in the handler, since a message never equals an empty optional.
            EXPECT_FALSE(step.refusal.has_value());
            EXPECT_EQ(v.name(), step.name.trimmed());
            EXPECT_EQ(v.buildNumber(), step.build);
            EXPECT_EQ(v.status(), VersionStatus::planned);
            EXPECT_EQ(v.sortOrder(), created++);
        } catch (const VersionAlreadyExistsException &error) {
            // The message quotes the name as typed now, trimmed, and not as stored: "1.4.0-rc"
            // with build 12 clashes with "1.4.0-RC" but is reported as "1.4.0-rc+12". The build is
            // added after a plus sign only if there is one.
            EXPECT_EQ(error.message(), step.refusal);
        }
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM versions")), created);

    // Zero is the edge of the allowed range, and -3 lies well outside it. Both raise an argument
    // error carrying the bad value, not the duplicate error, and leave the row count unchanged.
    for (const qint64 bad : {qint64(0), qint64(-3)}) {
        try {
            await(service->createVersion(bad, QStringLiteral("2.0.0"), QStringLiteral("p1")));
            ADD_FAILURE() << "build " << bad << " was accepted";
        } catch (const RoadmapArgumentError &error) {
            EXPECT_EQ(error.name(), QStringLiteral("buildNumber"));
            EXPECT_EQ(error.message(), QStringLiteral("must be a positive integer"));
            EXPECT_EQ(error.value(), bad);
        }
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM versions")), created);
}

// A double submit: both calls read the versions before either inserts. The duplicate check runs
// inside the insert, so the second one is refused as a duplicate (never a second row, never a
// raw store error).
TEST_F(ScopeServiceTest, ADoubleSubmitCreatesOneVersion) {
    // Each case uses a version name of its own, so a row left by an earlier case can't cause the
    // refusal. The second case differs by a leading blank and the third carries a build number, so
    // both go through the same check as the plain one.
    struct Case {
        std::optional<qint64> build;
        QString first;
        QString second;
        QString message;
    } cases[] = {
        {std::nullopt, QStringLiteral("1.4.0"), QStringLiteral("1.4.0"), QStringLiteral("Version 1.4.0 already exists")},
        {std::nullopt, QStringLiteral("1.5.0"), QStringLiteral(" 1.5.0"), QStringLiteral("Version 1.5.0 already exists")},
        {7, QStringLiteral("1.6.0"), QStringLiteral("1.6.0"), QStringLiteral("Version 1.6.0+7 already exists")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM versions"));
        // A QCoro task starts running when the function is called, not when it is awaited. Both
        // submits are therefore under way before the first await; awaiting the first before
        // starting the second would turn this into a plain duplicate test.
        QCoro::Task<ProjectVersion> first = service->createVersion(c.build, c.first, QStringLiteral("p1"));
        QCoro::Task<ProjectVersion> second = service->createVersion(c.build, c.second, QStringLiteral("p1"));
        EXPECT_EQ(await(std::move(first)).name(), c.first.trimmed());
        try {
            await(std::move(second));
            ADD_FAILURE() << "the second submit was saved";
        } catch (const VersionAlreadyExistsException &error) {
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM versions")), before + 1);
    }
}

TEST_F(ScopeServiceTest, UpdatingAVersionExcludesItselfFromTheDuplicateTest) {
    const ProjectVersion a = version(QStringLiteral("a"), QStringLiteral("1.0.0"));
    const ProjectVersion b = version(QStringLiteral("b"), QStringLiteral("2.0.0"), 5);

    // Version "a" is saved under the name it already has; without leaving its own row out of the
    // comparison it would be a duplicate of itself.
    EXPECT_EQ(await(service->editVersion(a.id(), {.name = QStringLiteral("1.0.0")})), VersionEditResult::saved);
    EXPECT_EQ(await(repository->findVersion(QStringLiteral("a")))->updatedAt(), now);
    // Clearing the build is what causes the clash: with build 5 kept, "b" would become 1.0.0+5,
    // which differs from "a". The trailing blank again must not hide the match.
    EXPECT_EQ(await(service->editVersion(b.id(), {.name = QStringLiteral("1.0.0 "), .clearBuildNumber = true})),
              VersionEditResult::duplicate);
    EXPECT_EQ(await(repository->findVersion(QStringLiteral("b")))->name(), QStringLiteral("2.0.0"));
}

// Editors re-read at save time and write only what the user changed.
TEST_F(ScopeServiceTest, EditorSavesKeepWhatSyncChangedMeanwhile) {
    version(QStringLiteral("a"), QStringLiteral("1.0.0"));
    version(QStringLiteral("b"), QStringLiteral("2.0.0"));
    scope(QStringLiteral("s"));
    phase(QStringLiteral("ph"), QStringLiteral("s"));
    // Sync lands while the sheets are open.
    exec(*database, QStringLiteral("UPDATE versions SET released_at = 700, release_url = 'https://x.org/a' WHERE id = 'a'"));
    // These statements go straight to the database, bypassing the service, so they stand for
    // changes that the later edits know nothing about.
    exec(*database, QStringLiteral("UPDATE project_scopes SET description = 'synced'"));
    exec(*database, QStringLiteral("UPDATE scope_phases SET goal = 'synced', status = 'active'"));

    // Only `notes` is set in the edit. Fields left unset mean "don't change", so the release time
    // and URL written above must survive the save.
    EXPECT_EQ(await(service->editVersion(QStringLiteral("a"), {.notes = QStringLiteral("Body")})),
              VersionEditResult::saved);
    const ProjectVersion a = *await(repository->findVersion(QStringLiteral("a")));
    EXPECT_EQ(a.notes(), QStringLiteral("Body"));
    EXPECT_EQ(a.releaseUrl(), QStringLiteral("https://x.org/a"));
    EXPECT_EQ(a.releasedAt(), at(700));
    EXPECT_EQ(a.updatedAt(), now);

    EXPECT_EQ(await(service->editVersion(QStringLiteral("b"), {.name = QStringLiteral("1.0.0")})),
              VersionEditResult::duplicate);
    // A version that has gone is reported as `missing`, separately from `duplicate`.
    EXPECT_EQ(await(service->editVersion(QStringLiteral("gone"), {.name = QStringLiteral("3.0.0")})),
              VersionEditResult::missing);
    EXPECT_EQ(await(repository->findVersion(QStringLiteral("b")))->name(), QStringLiteral("2.0.0"));

    EXPECT_TRUE(await(service->editScope(QStringLiteral("s"), {.name = QStringLiteral("Renamed")})));
    EXPECT_TRUE(await(service->editPhase(QStringLiteral("ph"), {.name = QStringLiteral("Renamed")})));
    EXPECT_FALSE(await(service->editPhase(QStringLiteral("gone"), {.name = QStringLiteral("X")})));
    EXPECT_EQ(await(repository->findScope(QStringLiteral("s")))->description(), QStringLiteral("synced"));
    const ScopePhase p = *await(repository->findPhase(QStringLiteral("ph")));
    EXPECT_EQ(p.name(), QStringLiteral("Renamed"));
    EXPECT_EQ(p.goal(), QStringLiteral("synced"));
    EXPECT_EQ(p.status(), DeliveryStatus::active);
    // Editing the phase "gone" must not insert it; "ph" is still the only row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM scope_phases")), 1);
}

// Two versions whose names differ only in case can arrive by sync; the body of either can still
// be saved, since the duplicate test only runs when the name or build changes.
TEST_F(ScopeServiceTest, ABodyOnlyEditSkipsTheDuplicateTest) {
    version(QStringLiteral("upper"), QStringLiteral("V1"));
    version(QStringLiteral("lower"), QStringLiteral("v1"));
    EXPECT_EQ(await(service->editVersion(QStringLiteral("lower"), {.notes = QStringLiteral("Body")})),
              VersionEditResult::saved);
}

TEST_F(ScopeServiceTest, EditingAnEntryRewordsItAndNeverBringsItBack) {
    version(QStringLiteral("v1"), QStringLiteral("1.0.0"));
    // `n` is a copy of the entry as it was when read. It is used again after the entry has been
    // deleted, the way an editor left open would do.
    const ReleaseNote n = note(QStringLiteral("n1"), QStringLiteral("v1"), QStringLiteral("TVK-1-abc"), 0);

    now = now.addSecs(30);
    await(service->editNote(n, QStringLiteral("  Clearer words  ")));
    const ReleaseNote edited = await(repository->fetchNotes(QStringLiteral("v1"))).first();
    EXPECT_EQ(edited.summary(), QStringLiteral("Clearer words"));
    EXPECT_TRUE(edited.isEdited());
    EXPECT_EQ(edited.updatedAt(), now);

    await(service->deleteNote(n.id()));
    // The stale copy still holds a full entry, so a save that inserts missing rows would bring it
    // back. The edit must find nothing to update and do nothing.
    await(service->editNote(n, QStringLiteral("Late edit")));
    EXPECT_TRUE(await(repository->fetchNotes(QStringLiteral("v1"))).isEmpty());
}

// Drafting.

// Version V ships phase a1 through its scope's default and phase b1 by its own version; a2 names
// W itself and b2 follows its scope's default W.
class DraftingTest : public RoadmapDbTest {
public:
    // The base set-up comes first because the helpers below work on what it prepares.
    void SetUp() override {
        RoadmapDbTest::SetUp();
        v = version(QStringLiteral("V"), QStringLiteral("1.4.0"));
        version(QStringLiteral("W"), QStringLiteral("2.0.0"));
        scope(QStringLiteral("A"), 0, QStringLiteral("V"));
        scope(QStringLiteral("B"), 1, QStringLiteral("W"));
        phase(QStringLiteral("a1"), QStringLiteral("A"));
        phase(QStringLiteral("a2"), QStringLiteral("A"), 1, QStringLiteral("W"));
        phase(QStringLiteral("b1"), QStringLiteral("B"), 0, QStringLiteral("V"));
        phase(QStringLiteral("b2"), QStringLiteral("B"), 1);
        // The second argument is the label's position, which decides between labels when a task
        // has several. "Chore" at 0 comes before "bug" at 1, so a task with both is drafted as a
        // chore. "ui" stands for no kind of entry.
        addLabel(QStringLiteral("Chore"), 0);
        addLabel(QStringLiteral("bug"), 1);
        addLabel(QStringLiteral("story"), 2);
        addLabel(QStringLiteral("fix"), 3);
        addLabel(QStringLiteral("ui"), 4);
        tasks = std::make_unique<TaskServiceRoadmapTaskSource>(taskService());
    }

    // Reads phases, scopes and tasks afresh on each call, so a run sees tasks added since the last
    // one. The lists live in the coroutine until the run is over. The result is the number of
    // entries added.
    QCoro::Task<qint64> draft() {
        auto fetchPhases = repository->fetchPhases(QStringLiteral("p1"));
        const QList<ScopePhase> phases = co_await fetchPhases;
        auto fetchScopes = repository->fetchScopes(QStringLiteral("p1"));
        const QList<ProjectScope> scopes = co_await fetchScopes;
        auto fetchTasks = tasks->tasksOf(QStringLiteral("p1"));
        const RoadmapTaskList list = co_await fetchTasks;
        auto run = service->draftNotes(phases, scopes, list.tagNamesByTask, list.tasks, v);
        co_return co_await run;
    }

    // The parts of an entry that the tests compare, so one list comparison covers content and
    // order together.
    struct Row {
        QString kind, summary, taskKey;
        std::optional<QString> phase;
        qint64 sortOrder;
        bool edited;
        bool operator==(const Row &) const = default;
    };
    // An entry without a task key gives an empty string here, while a missing phase stays an empty
    // optional.
    QList<Row> rows() {
        QList<Row> out;
        for (const ReleaseNote &n : await(repository->fetchNotes(QStringLiteral("V"))))
            out.append({enumName(n.kind()), n.summary(), n.taskKey().value_or(QString()), n.scopePhaseId(),
                        n.sortOrder(), n.isEdited()});
        return out;
    }

    ProjectVersion v;
    std::unique_ptr<TaskServiceRoadmapTaskSource> tasks;
};

// GoogleTest finds this through the namespace of `Row` and uses it to print readable entries when
// a comparison fails.
void PrintTo(const DraftingTest::Row &r, std::ostream *os) {
    *os << "{" << r.kind.toStdString() << ", \"" << r.summary.toStdString() << "\", " << r.taskKey.toStdString()
        << ", " << r.phase.value_or(QStringLiteral("-")).toStdString() << ", " << r.sortOrder << ", "
        << (r.edited ? "edited" : "drafted") << "}";
}

TEST_F(DraftingTest, DraftsTheDoneTasksThatShipAndOnlyAddsWhatIsNew) {
    // Of the nine tasks, four give a new entry: t1, t2, t6 and t7. t3 and t9 ship in W, t4 has no
    // phase, t5 is not done, and t8 is already listed under its key.
    addTask(QStringLiteral("t1"), 1, QStringLiteral("Story via default"), QStringLiteral("done"), QStringLiteral("a1"),
            {QStringLiteral("ui"), QStringLiteral("story")});
    // Scope B defaults to W, but phase b1 names V itself, and the phase's own version wins.
    addTask(QStringLiteral("t2"), 2, QStringLiteral("Fix by own version"), QStringLiteral("done"), QStringLiteral("b1"),
            {QStringLiteral("fix")});
    addTask(QStringLiteral("t3"), 3, QStringLiteral("Ships in W"), QStringLiteral("done"), QStringLiteral("a2"));
    addTask(QStringLiteral("t4"), 4, QStringLiteral("No phase"), QStringLiteral("done"), std::nullopt);
    addTask(QStringLiteral("t5"), 5, QStringLiteral("Not done"), QStringLiteral("inProgress"), QStringLiteral("a1"));
    addTask(QStringLiteral("t6"), 6, QStringLiteral("Chore first"), QStringLiteral("done"), QStringLiteral("b1"),
            {QStringLiteral("bug"), QStringLiteral("Chore")});
    // Titles are copied as they are, blanks included, although an edited entry is trimmed. With
    // "ui" as its one label, the task falls back to "feature".
    addTask(QStringLiteral("t7"), 7, QStringLiteral("  Keep  Its Spacing "), QStringLiteral("done"),
            QStringLiteral("a1"), {QStringLiteral("ui")});
    addTask(QStringLiteral("t8"), 8, QStringLiteral("Already listed"), QStringLiteral("done"), QStringLiteral("a1"),
            {QStringLiteral("bug")});
    addTask(QStringLiteral("t9"), 9, QStringLiteral("Default of W"), QStringLiteral("done"), QStringLiteral("b2"));
    // Three stored entries: one without a task key, one the user edited for t8, one for an old task.
    note(QStringLiteral("n0"), QStringLiteral("V"), std::nullopt, 0);
    ReleaseNote listed = note(QStringLiteral("n1"), QStringLiteral("V"), QStringLiteral("TVK-8-abc"), 1);
    // The reworded entry must come through the run untouched: its text, kind and place stay, and
    // it isn't drafted a second time.
    await(repository->saveNotes({listed.copyWith(QStringLiteral("My wording"), at(100))}));
    note(QStringLiteral("n2"), QStringLiteral("V"), QStringLiteral("TVK-99-abc"), 2);

    EXPECT_EQ(await(draft()), 4);

    const QList<Row> expected = {
        {QStringLiteral("feature"), QStringLiteral("Entry n0"), QString(), std::nullopt, 0, false},
        {QStringLiteral("feature"), QStringLiteral("My wording"), QStringLiteral("TVK-8-abc"), std::nullopt, 1, true},
        {QStringLiteral("feature"), QStringLiteral("Entry n2"), QStringLiteral("TVK-99-abc"), std::nullopt, 2, false},
        {QStringLiteral("feature"), QStringLiteral("Story via default"), QStringLiteral("TVK-1-abc"),
         QStringLiteral("a1"), 3, false},
        {QStringLiteral("fix"), QStringLiteral("Fix by own version"), QStringLiteral("TVK-2-abc"), QStringLiteral("b1"),
         4, false},
        {QStringLiteral("chore"), QStringLiteral("Chore first"), QStringLiteral("TVK-6-abc"), QStringLiteral("b1"), 5,
         false},
        {QStringLiteral("feature"), QStringLiteral("  Keep  Its Spacing "), QStringLiteral("TVK-7-abc"),
         QStringLiteral("a1"), 6, false},
    };
    EXPECT_EQ(rows(), expected);
    // Sort orders from 3 on are the four new entries, after the three stored at 0 to 2. They share
    // one creation time, so the clock is read once for the run or stands still during it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT created_at) FROM release_notes WHERE sort_order >= 3")), 1);
    EXPECT_EQ(integer(QStringLiteral("SELECT created_at FROM release_notes WHERE sort_order = 3")),
              now.toSecsSinceEpoch());

    // A second run right after adds nothing and writes nothing.
    QSignalSpy changes(database.get(), &db::AppDatabase::tablesChanged);
    EXPECT_EQ(await(draft()), 0);
    // Change signals may arrive after the run has returned, so a count of 0 means something only
    // once the database has gone quiet.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(rows(), expected);

    // Work finished since is picked up, continuing the sort order; a removed entry comes back.
    addTask(QStringLiteral("t10"), 10, QStringLiteral("Late"), QStringLiteral("done"), QStringLiteral("b1"));
    await(service->deleteNote(QStringLiteral("n1")));
    EXPECT_EQ(await(draft()), 2);
    const QList<Row> after = rows();
    ASSERT_EQ(after.size(), 8);
    // With "n1" deleted six entries remain, so the two new ones get 6 and 7. The returning entry
    // is drafted from the task again: the user's wording is gone, the kind is now "fix" from its
    // "bug" label, and it counts as unedited.
    EXPECT_EQ(after[6], (Row{QStringLiteral("fix"), QStringLiteral("Already listed"), QStringLiteral("TVK-8-abc"),
                             QStringLiteral("a1"), 6, false}));
    EXPECT_EQ(after[7], (Row{QStringLiteral("feature"), QStringLiteral("Late"), QStringLiteral("TVK-10-abc"),
                             QStringLiteral("b1"), 7, false}));
}

TEST_F(DraftingTest, AVersionThatNothingShipsInGetsNothing) {
    addTask(QStringLiteral("t1"), 1, QStringLiteral("Done"), QStringLiteral("done"), QStringLiteral("a1"));
    // The finished task ships in V through its scope, while neither a phase nor a scope names U,
    // so there is nothing to draft for it.
    const ProjectVersion unused = version(QStringLiteral("U"), QStringLiteral("9.0.0"));
    auto run = service->draftNotes(await(repository->fetchPhases(QStringLiteral("p1"))),
                                   await(repository->fetchScopes(QStringLiteral("p1"))), {},
                                   await(tasks->tasksOf(QStringLiteral("p1"))).tasks, unused);
    EXPECT_EQ(await(std::move(run)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM release_notes")), 0);
}

// Both runs start before either has read the stored entries; without the guard each would add
// an entry for every task.
TEST_F(DraftingTest, TwoOverlappingRunsAddEachEntryOnce) {
    for (int i = 1; i <= 5; ++i)
        addTask(QStringLiteral("t%1").arg(i), i, QStringLiteral("Task %1").arg(i), QStringLiteral("done"),
                QStringLiteral("a1"));
    const QList<ScopePhase> phases = await(repository->fetchPhases(QStringLiteral("p1")));
    const QList<ProjectScope> scopes = await(repository->fetchScopes(QStringLiteral("p1")));
    const QList<RoadmapTask> list = await(tasks->tasksOf(QStringLiteral("p1"))).tasks;

    // The three runs get identical lists and are started before any is awaited. The later two can
    // return 0 only if a run reads the stored entries after the one before it has saved.
    auto first = service->draftNotes(phases, scopes, {}, list, v);
    auto second = service->draftNotes(phases, scopes, {}, list, v);
    auto third = service->draftNotes(phases, scopes, {}, list, v);
    EXPECT_EQ(await(std::move(first)), 5);
    EXPECT_EQ(await(std::move(second)), 0);
    EXPECT_EQ(await(std::move(third)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM release_notes")), 5);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT task_key) FROM release_notes")), 5);
    // Five entries take sort orders 0 to 4; a higher maximum would mean that a later run had
    // counted on from the first.
    EXPECT_EQ(integer(QStringLiteral("SELECT MAX(sort_order) FROM release_notes")), 4);

    // The lane is free again afterwards.
    addTask(QStringLiteral("t6"), 6, QStringLiteral("Task 6"), QStringLiteral("done"), QStringLiteral("a1"));
    EXPECT_EQ(await(draft()), 1);
}

// A run that fails hands its turn on: the next run still proceeds.
TEST_F(DraftingTest, AFailedRunDoesNotBlockTheNext) {
    // The stored title is 500 characters long, the longest that this test expects to be accepted
    // as an entry.
    addTask(QStringLiteral("t1"), 1, QString(501, u'x').left(500), QStringLiteral("done"), QStringLiteral("a1"));
    const QList<ScopePhase> phases = await(repository->fetchPhases(QStringLiteral("p1")));
    const QList<ProjectScope> scopes = await(repository->fetchScopes(QStringLiteral("p1")));
    QList<RoadmapTask> list = await(tasks->tasksOf(QStringLiteral("p1"))).tasks;
    QList<RoadmapTask> broken = list;
    // One character more makes the save fail. `broken` is a separate list, so the change doesn't
    // reach `list`, which the next run uses.
    broken[0].title = QString(501, u'x');

    auto failing = service->draftNotes(phases, scopes, {}, broken, v);
    auto next = service->draftNotes(phases, scopes, {}, list, v);
    // The failure must reach the caller of the failing run and nobody else: the run queued behind
    // it still adds its one entry.
    EXPECT_THROW(await(std::move(failing)), db::InvalidDataError);
    EXPECT_EQ(await(std::move(next)), 1);
}

} // namespace
} // namespace tovrin::test

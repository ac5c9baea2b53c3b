/*
 * Checks the four roadmap records in three ways: copying with changes, turning stored names into
 * enum values, and writing rows. The records have no equality, so two of them are compared through
 * toCompanion(), the row each would write. Most tests work in memory; the last one inserts the
 * rows into a database, reads them back and maps them with fromRecord(). The two sample functions
 * give the copy tests and the database test the same fully filled phase and version.
 */
#include "features/scopes/domain/project_scope.h"
#include "features/scopes/domain/project_version.h"
#include "features/scopes/domain/release_note.h"
#include "features/scopes/domain/roadmap_values.h"
#include "features/scopes/domain/scope_phase.h"

#include "core/db/db_fixture.h"

#include "support/moments.h"

#include <gtest/gtest.h>

#include <concepts>

namespace tovrin {
namespace {

using test::at;

// The roadmap records are told apart by id only; nothing may compare them as wholes.
static_assert(!std::equality_comparable<ProjectScope>);
// Giving one of these records an operator== stops this file from compiling. Code that needs to
// compare them has to choose between the id, single fields and the whole row.
static_assert(!std::equality_comparable<ScopePhase>);
static_assert(!std::equality_comparable<ProjectVersion>);
static_assert(!std::equality_comparable<ReleaseNote>);

// Fills every one of the eleven columns, so a copy or a mapping that loses one shows up. The four
// moments all differ, so that a getter that returns the wrong one gives a different number.
ScopePhase samplePhase() {
    return ScopePhase({.id = QStringLiteral("ph1"),
                       .scopeId = QStringLiteral("sc1"),
                       .name = QStringLiteral("Build"),
                       .goal = QStringLiteral("Ship the core"),
                       .status = DeliveryStatus::active,
                       .deadline = at(5000),
                       .finishedAt = at(4000),
                       .versionId = QStringLiteral("v1"),
                       .sortOrder = 2,
                       .createdAt = at(1000),
                       .updatedAt = at(2000)});
}

// Fills all twelve columns. It is a released version, with a release moment and an address, so the
// copy test can see that these are carried along.
ProjectVersion sampleVersion() {
    return ProjectVersion({.id = QStringLiteral("v1"),
                           .projectId = QStringLiteral("p1"),
                           .name = QStringLiteral("1.4.0"),
                           .buildNumber = 12,
                           .notes = QStringLiteral("Body"),
                           .status = VersionStatus::released,
                           .targetDate = at(9000),
                           .releasedAt = at(8000),
                           .releaseUrl = QStringLiteral("https://example.com/r/1.4.0"),
                           .sortOrder = 3,
                           .createdAt = at(1000),
                           .updatedAt = at(2000)});
}

TEST(RoadmapRecordCopies, PhaseCopyKeepsClearsOrReplacesEachOptionalField) {
    const ScopePhase original = samplePhase();

    // A field that is not given means "keep". That goes for updatedAt too: copyWith() does not
    // stamp the time itself, and a caller that changes something has to pass the new moment.
    const ScopePhase kept = original.copyWith({});
    EXPECT_EQ(kept.toCompanion(), original.toCompanion());

    // A clear flag wins over a value given beside it.
    const ScopePhase cleared = original.copyWith({.deadline = at(7000),
                                                  .clearDeadline = true,
                                                  .finishedAt = at(7000),
                                                  .clearFinishedAt = true,
                                                  .versionId = QStringLiteral("v2"),
                                                  .clearVersion = true});
    // at(7000) and "v2" were passed together with the flags, and neither gets through. An empty
    // value alone could not ask for this, because it already means "keep".
    EXPECT_EQ(cleared.deadline(), std::nullopt);
    EXPECT_EQ(cleared.finishedAt(), std::nullopt);
    EXPECT_EQ(cleared.versionId(), std::nullopt);

    const ScopePhase changed = original.copyWith({.name = QStringLiteral("Polish"),
                                                  .status = DeliveryStatus::finished,
                                                  .deadline = at(7000),
                                                  .finishedAt = at(7100),
                                                  .versionId = QStringLiteral("v2"),
                                                  .sortOrder = 0,
                                                  .updatedAt = at(7200)});
    EXPECT_EQ(changed.name(), QStringLiteral("Polish"));
    EXPECT_EQ(changed.status(), DeliveryStatus::finished);
    EXPECT_EQ(changed.deadline(), at(7000));
    EXPECT_EQ(changed.finishedAt(), at(7100));
    EXPECT_EQ(changed.versionId(), QStringLiteral("v2"));
    // Zero is a real position and must replace the 2 of the original; a copy that took zero for
    // "not given" would fail here.
    EXPECT_EQ(changed.sortOrder(), 0);
    EXPECT_EQ(changed.updatedAt(), at(7200));
    // Never changed by a copy.
    EXPECT_EQ(changed.id(), original.id());
    EXPECT_EQ(changed.scopeId(), original.scopeId());
    EXPECT_EQ(changed.goal(), original.goal());
    EXPECT_EQ(changed.createdAt(), original.createdAt());
    // The original is untouched.
    EXPECT_EQ(original.versionId(), QStringLiteral("v1"));

    // A cleared field can be given again.
    EXPECT_EQ(cleared.copyWith({.versionId = QStringLiteral("v3")}).versionId(), QStringLiteral("v3"));
}

// Description and status are given real values in the original, so that a copy that dropped them
// or fell back to a default would be noticed.
TEST(RoadmapRecordCopies, ScopeCopyNeverTouchesDescriptionOrStatus) {
    const ProjectScope original({.id = QStringLiteral("sc1"),
                                 .projectId = QStringLiteral("p1"),
                                 .name = QStringLiteral("MVP"),
                                 .description = QStringLiteral("From sync"),
                                 .status = DeliveryStatus::active,
                                 .defaultVersionId = QStringLiteral("v1"),
                                 .sortOrder = 1,
                                 .createdAt = at(1000),
                                 .updatedAt = at(2000)});
    EXPECT_EQ(original.copyWith({}).toCompanion(), original.toCompanion());
    // The flag beats "v2" here too, so all the optional fields of these records follow one rule.
    EXPECT_EQ(original.copyWith({.defaultVersionId = QStringLiteral("v2"), .clearDefaultVersion = true})
                  .defaultVersionId(),
              std::nullopt);

    const ProjectScope changed = original.copyWith(
        {.name = QStringLiteral("Launch"), .defaultVersionId = QStringLiteral("v2"), .sortOrder = 4, .updatedAt = at(3000)});
    EXPECT_EQ(changed.name(), QStringLiteral("Launch"));
    EXPECT_EQ(changed.defaultVersionId(), QStringLiteral("v2"));
    EXPECT_EQ(changed.sortOrder(), 4);
    EXPECT_EQ(changed.updatedAt(), at(3000));
    // The copy above changed name, default version, order and time, and from here on the values
    // must still be those of the original.
    EXPECT_EQ(changed.description(), QStringLiteral("From sync"));
    EXPECT_EQ(changed.status(), DeliveryStatus::active);
    EXPECT_EQ(changed.projectId(), QStringLiteral("p1"));
    EXPECT_EQ(changed.createdAt(), at(1000));
}

TEST(RoadmapRecordCopies, VersionCopyLeavesSyncedFieldsAlone) {
    const ProjectVersion original = sampleVersion();
    EXPECT_EQ(original.copyWith({}).toCompanion(), original.toCompanion());

    // Each of the three fields gets a value and its clear flag in one call, so a flag that was
    // ignored would leave 3, "x" or at(1) behind.
    const ProjectVersion cleared = original.copyWith({.buildNumber = 3,
                                                      .clearBuildNumber = true,
                                                      .notes = QStringLiteral("x"),
                                                      .clearNotes = true,
                                                      .targetDate = at(1),
                                                      .clearTargetDate = true});
    EXPECT_EQ(cleared.buildNumber(), std::nullopt);
    EXPECT_EQ(cleared.notes(), std::nullopt);
    EXPECT_EQ(cleared.targetDate(), std::nullopt);

    const ProjectVersion changed = original.copyWith({.name = QStringLiteral("1.5.0"),
                                                      .buildNumber = 13,
                                                      .notes = QStringLiteral("New body"),
                                                      .targetDate = at(9500),
                                                      .updatedAt = at(9600)});
    EXPECT_EQ(changed.name(), QStringLiteral("1.5.0"));
    EXPECT_EQ(changed.buildNumber(), 13);
    EXPECT_EQ(changed.notes(), QStringLiteral("New body"));
    EXPECT_EQ(changed.targetDate(), at(9500));
    EXPECT_EQ(changed.updatedAt(), at(9600));
    // Renaming a released version leaves it released: its status, release moment and address come
    // from the original, and so do its order and creation time.
    EXPECT_EQ(changed.status(), VersionStatus::released);
    EXPECT_EQ(changed.releasedAt(), at(8000));
    EXPECT_EQ(changed.releaseUrl(), original.releaseUrl());
    EXPECT_EQ(changed.sortOrder(), 3);
    EXPECT_EQ(changed.createdAt(), at(1000));
}

TEST(RoadmapRecordCopies, ARewordedNoteIsAlwaysMarkedEdited) {
    const ReleaseNote original({.id = QStringLiteral("n1"),
                                .versionId = QStringLiteral("v1"),
                                .scopePhaseId = QStringLiteral("ph1"),
                                .kind = ReleaseNoteKind::fix,
                                .summary = QStringLiteral("Fix crash"),
                                .taskKey = QStringLiteral("TVK-7-pu5"),
                                .isEdited = false,
                                .sortOrder = 4,
                                .createdAt = at(1000),
                                .updatedAt = at(1000)});

    // The text is the same as before and the note still becomes edited. copyWith() sets the flag
    // on every call and does not compare the two texts, so it should be called only when the user
    // has saved the note. It takes just a text and a moment, which leaves no way to change another
    // field.
    const ReleaseNote same = original.copyWith(QStringLiteral("Fix crash"), at(2000));
    EXPECT_TRUE(same.isEdited());
    EXPECT_EQ(same.summary(), QStringLiteral("Fix crash"));
    EXPECT_EQ(same.updatedAt(), at(2000));

    const ReleaseNote reworded = original.copyWith(QStringLiteral("Fixed the start-up crash"), at(3000));
    EXPECT_EQ(reworded.summary(), QStringLiteral("Fixed the start-up crash"));
    // Version, phase, kind, task key, order and creation time must all survive the rewording, or
    // the note would lose its place in the list or its link to the task.
    EXPECT_EQ(reworded.id(), original.id());
    EXPECT_EQ(reworded.versionId(), original.versionId());
    EXPECT_EQ(reworded.scopePhaseId(), original.scopePhaseId());
    EXPECT_EQ(reworded.kind(), ReleaseNoteKind::fix);
    EXPECT_EQ(reworded.taskKey(), original.taskKey());
    EXPECT_EQ(reworded.sortOrder(), 4);
    EXPECT_EQ(reworded.createdAt(), at(1000));
    EXPECT_FALSE(original.isEdited());
}

TEST(ProjectVersionDerived, DisplayNameAndOverdue) {
    // Builds a version in which only the build number and the two dates vary. No status is given,
    // so the results below depend on those three alone.
    const auto version = [](std::optional<qint64> build, std::optional<QDateTime> target,
                            std::optional<QDateTime> released) {
        return ProjectVersion({.id = QStringLiteral("v"),
                               .projectId = QStringLiteral("p"),
                               .name = QStringLiteral("2.0"),
                               .buildNumber = build,
                               .targetDate = target,
                               .releasedAt = released,
                               .createdAt = at(0),
                               .updatedAt = at(0)});
    };
    EXPECT_EQ(version(std::nullopt, {}, {}).displayName(), QStringLiteral("2.0"));
    // The build number is joined to the name with a plus sign, 2.0 and 7 giving 2.0+7; without a
    // number the name stands alone, with no plus sign.
    EXPECT_EQ(version(7, {}, {}).displayName(), QStringLiteral("2.0+7"));

    // A fixed afternoon moment, so the results do not depend on when the test runs, and midnight
    // of the same day lies safely in the past.
    const QDateTime now = QDateTime(QDate(2026, 6, 15), QTime(14, 30));
    struct Case {
        const char *what;
        std::optional<QDateTime> target;
        std::optional<QDateTime> released;
        bool overdue;
    } cases[] = {
        {"target an hour ago", now.addSecs(-3600), {}, true},
        {"target an hour ago, released", now.addSecs(-3600), now.addDays(-1), false},
        {"no target date", {}, {}, false},
        {"target in an hour", now.addSecs(3600), {}, false},
        {"target exactly now", now, {}, false},
        // The whole date-time counts: earlier the same day is already overdue.
        {"target at midnight today", now.date().startOfDay(), {}, true},
    };
    for (const Case &c : cases) {
        const ProjectVersion v = version(std::nullopt, c.target, c.released);
        // With now at 14:30, a target of 13:30 is overdue, 15:30 is not, and 14:30 itself is not,
        // so the target must lie strictly before now. A release moment switches the result off
        // even though the target has passed, and a version without a target is never overdue.
        EXPECT_EQ(v.isOverdue(now), c.overdue) << c.what;
        // No status is set on these versions, so isReleased() follows the release moment here.
        EXPECT_EQ(v.isReleased(), c.released.has_value()) << c.what;
    }
}

TEST(RoadmapRecordMapping, UnknownStoredNamesReadAsTheFirstValue) {
    // These records carry only what the mapping needs. The loops below overwrite status or kind on
    // the same record for each case, so the cases differ in nothing else.
    db::ScopePhaseRecord phase{.id = QStringLiteral("ph"), .scopeId = QStringLiteral("sc"), .name = QStringLiteral("P"),
                               .createdAt = at(1), .updatedAt = at(1)};
    db::ProjectScopeRecord scope{.id = QStringLiteral("sc"), .projectId = QStringLiteral("p"), .name = QStringLiteral("S"),
                                 .createdAt = at(1), .updatedAt = at(1)};
    db::VersionRecord version{.id = QStringLiteral("v"), .projectId = QStringLiteral("p"), .name = QStringLiteral("1"),
                              .createdAt = at(1), .updatedAt = at(1)};
    db::ReleaseNoteRecord note{.id = QStringLiteral("n"), .versionId = QStringLiteral("v"),
                               .summary = QStringLiteral("x"), .createdAt = at(1), .updatedAt = at(1)};

    // Names must match exactly, letter case included: "Active" reads as planned and so does
    // "done", a word used for tasks. An unknown name gives a usable record and not an error.
    struct DeliveryCase {
        const char *stored;
        DeliveryStatus read;
    } deliveries[] = {{"planned", DeliveryStatus::planned}, {"active", DeliveryStatus::active},
                      {"finished", DeliveryStatus::finished}, {"done", DeliveryStatus::planned},
                      {"Active", DeliveryStatus::planned}, {"", DeliveryStatus::planned}};
    for (const DeliveryCase &c : deliveries) {
        // Phases and scopes share one set of status names, so each stored text is tried on both.
        phase.status = scope.status = QString::fromLatin1(c.stored);
        EXPECT_EQ(ScopePhase::fromRecord(phase).status(), c.read) << c.stored;
        EXPECT_EQ(ProjectScope::fromRecord(scope).status(), c.read) << c.stored;
    }

    // "shipped" and "Released" both read as planned: a name that is not known exactly must not
    // make a version count as released.
    struct VersionCase {
        const char *stored;
        VersionStatus read;
    } versions[] = {{"planned", VersionStatus::planned}, {"released", VersionStatus::released},
                    {"shipped", VersionStatus::planned}, {"Released", VersionStatus::planned}};
    for (const VersionCase &c : versions) {
        version.status = QString::fromLatin1(c.stored);
        EXPECT_EQ(ProjectVersion::fromRecord(version).status(), c.read) << c.stored;
    }

    // Unknown kinds read as feature. "Feature" would give the same result with or without regard
    // to case, so it is "Fix", read as feature and not as fix, that shows case matters.
    struct KindCase {
        const char *stored;
        ReleaseNoteKind read;
    } kinds[] = {{"feature", ReleaseNoteKind::feature}, {"fix", ReleaseNoteKind::fix},
                 {"chore", ReleaseNoteKind::chore},     {"Feature", ReleaseNoteKind::feature},
                 {"Fix", ReleaseNoteKind::feature},     {"bug", ReleaseNoteKind::feature}};
    for (const KindCase &c : kinds) {
        note.kind = QString::fromLatin1(c.stored);
        EXPECT_EQ(ReleaseNote::fromRecord(note).kind(), c.read) << c.stored;
    }
}

TEST(RoadmapRecordMapping, EveryColumnIsWrittenAndAbsentValuesAsNull) {
    const ScopePhase bare({.id = QStringLiteral("ph"), .scopeId = QStringLiteral("sc"), .name = QStringLiteral("P"),
                           .createdAt = at(1), .updatedAt = at(2)});
    const db::ScopePhasesCompanion phaseRow = bare.toCompanion();
    // All eleven fields of a phase are in the map, although only five were given above. Columns
    // without a value are counted as well.
    EXPECT_EQ(phaseRow.columnMap().size(), 11);
    // A slot that is present with no value writes a null, while a slot that is not present is left
    // out of the row. The difference matters when a field was cleared: leaving its column out of
    // an update would keep the old value in the table.
    for (const auto *slot : {&phaseRow.goal, &phaseRow.versionId}) {
        EXPECT_TRUE(slot->present());
        EXPECT_EQ(slot->value(), std::nullopt);
    }
    // A second loop is needed because these slots hold dates and the two above hold text, and one
    // braced list can only take pointers of one type.
    for (const auto *slot : {&phaseRow.deadline, &phaseRow.finishedAt}) {
        EXPECT_TRUE(slot->present());
        EXPECT_EQ(slot->value(), std::nullopt);
    }
    // The record was built without a status, so this is its default, written by name.
    EXPECT_EQ(phaseRow.status.value(), QStringLiteral("planned"));
    // The row number is not part of the record and is left for SQLite to give.
    EXPECT_FALSE(phaseRow.rowid.present());

    // Takes a version that had build number 12 and clears it, so the null comes from a copy and
    // not from a field that was never set.
    const db::VersionsCompanion versionRow = sampleVersion().copyWith({.clearBuildNumber = true}).toCompanion();
    EXPECT_EQ(versionRow.columnMap().size(), 12);
    EXPECT_TRUE(versionRow.buildNumber.present());
    EXPECT_EQ(versionRow.buildNumber.value(), std::nullopt);
    EXPECT_EQ(versionRow.status.value(), QStringLiteral("released"));

    const ReleaseNote note({.id = QStringLiteral("n"), .versionId = QStringLiteral("v"), .kind = ReleaseNoteKind::chore,
                            .summary = QStringLiteral("x"), .isEdited = true, .createdAt = at(1), .updatedAt = at(1)});
    const db::ReleaseNotesCompanion noteRow = note.toCompanion();
    // Ten columns, among them the phase and the task key that this note was built without.
    EXPECT_EQ(noteRow.columnMap().size(), 10);
    EXPECT_EQ(noteRow.kind.value(), QStringLiteral("chore"));
    EXPECT_TRUE(noteRow.isEdited.value());
    // Present although no key was given, so the column is written as null and not skipped.
    EXPECT_TRUE(noteRow.taskKey.present());
    EXPECT_EQ(noteRow.scopePhaseId.value(), std::nullopt);

    const ProjectScope scope({.id = QStringLiteral("sc"), .projectId = QStringLiteral("p"), .name = QStringLiteral("S"),
                              .status = DeliveryStatus::finished, .createdAt = at(1), .updatedAt = at(1)});
    const db::ProjectScopesCompanion scopeRow = scope.toCompanion();
    // Nine columns for a scope, with the default version and the description in the map even
    // though both are missing here.
    EXPECT_EQ(scopeRow.columnMap().size(), 9);
    EXPECT_EQ(scopeRow.status.value(), QStringLiteral("finished"));
    EXPECT_TRUE(scopeRow.defaultVersionId.present());
    EXPECT_TRUE(scopeRow.description.present());
}

// Writing each record's row and reading it back gives the same record, column for column.
class RoadmapRecordsOnDisk : public db::test::DbFixture {};

TEST_F(RoadmapRecordsOnDisk, EveryRecordSurvivesAWriteAndARead) {
    // The scope below names this project, so its row is added first.
    addProject(QStringLiteral("p1"), QStringLiteral("TVK"));

    const ProjectScope scope({.id = QStringLiteral("sc1"),
                              .projectId = QStringLiteral("p1"),
                              .name = QStringLiteral("MVP"),
                              .description = QStringLiteral("From sync"),
                              .status = DeliveryStatus::active,
                              .defaultVersionId = QStringLiteral("v1"),
                              .sortOrder = 1,
                              .createdAt = at(1000),
                              .updatedAt = at(2000)});
    const ScopePhase phase = samplePhase();
    const ProjectVersion version = sampleVersion();
    const ReleaseNote note({.id = QStringLiteral("n1"),
                            .versionId = QStringLiteral("v1"),
                            .scopePhaseId = QStringLiteral("ph1"),
                            .kind = ReleaseNoteKind::chore,
                            .summary = QStringLiteral("  Tidy   the build  "),
                            .taskKey = QStringLiteral("TVK-7-pu5"),
                            .isEdited = true,
                            .sortOrder = 5,
                            .createdAt = at(3000),
                            .updatedAt = at(3500)});
    // A second phase with only the required fields, so that nulls make the trip through the table
    // as well as values.
    const ScopePhase barePhase({.id = QStringLiteral("ph2"), .scopeId = QStringLiteral("sc1"),
                                .name = QStringLiteral("Later"), .createdAt = at(1), .updatedAt = at(1)});

    // The scope and the first phase name version v1 before its row is inserted. This order works
    // only while those references are not checked at each insert.
    db::insert(db, scope.toCompanion());
    db::insert(db, phase.toCompanion());
    db::insert(db, barePhase.toCompanion());
    db::insert(db, version.toCompanion());
    db::insert(db, note.toCompanion());

    const auto scopes = db::selectRecords<db::ProjectScopes>(db, QStringLiteral("SELECT * FROM project_scopes"));
    // Sorted by id, so that index 0 is ph1, the full phase, and index 1 is ph2, the bare one.
    // Without the order the two comparisons further down would rest on how the table happens to
    // return its rows.
    const auto phases =
        db::selectRecords<db::ScopePhases>(db, QStringLiteral("SELECT * FROM scope_phases ORDER BY id"));
    const auto versions = db::selectRecords<db::Versions>(db, QStringLiteral("SELECT * FROM versions"));
    const auto notes = db::selectRecords<db::ReleaseNotes>(db, QStringLiteral("SELECT * FROM release_notes"));
    // These stop the test when a row is missing, before the code below reads the lists by index.
    ASSERT_EQ(scopes.size(), 1);
    ASSERT_EQ(phases.size(), 2);
    ASSERT_EQ(versions.size(), 1);
    ASSERT_EQ(notes.size(), 1);

    // What was read is mapped to a record and back to a row, then compared with the row that was
    // written, so one differing column is enough to fail.
    EXPECT_EQ(ProjectScope::fromRecord(scopes[0]).toCompanion(), scope.toCompanion());
    EXPECT_EQ(ScopePhase::fromRecord(phases[0]).toCompanion(), phase.toCompanion());
    EXPECT_EQ(ScopePhase::fromRecord(phases[1]).toCompanion(), barePhase.toCompanion());
    EXPECT_EQ(ProjectVersion::fromRecord(versions[0]).toCompanion(), version.toCompanion());
    EXPECT_EQ(ReleaseNote::fromRecord(notes[0]).toCompanion(), note.toCompanion());

    // Spot checks that the mapping did not swap like-typed columns on both legs.
    const ScopePhase readPhase = ScopePhase::fromRecord(phases[0]);
    EXPECT_EQ(readPhase.deadline(), at(5000));
    EXPECT_EQ(readPhase.finishedAt(), at(4000));
    EXPECT_EQ(readPhase.goal(), QStringLiteral("Ship the core"));
    EXPECT_EQ(readPhase.versionId(), QStringLiteral("v1"));
    const ProjectVersion readVersion = ProjectVersion::fromRecord(versions[0]);
    EXPECT_EQ(readVersion.targetDate(), at(9000));
    EXPECT_EQ(readVersion.releasedAt(), at(8000));
    EXPECT_EQ(readVersion.notes(), QStringLiteral("Body"));
    EXPECT_EQ(readVersion.releaseUrl(), QStringLiteral("https://example.com/r/1.4.0"));
    // Joins two columns that were read back, the name and the build number 12.
    EXPECT_EQ(readVersion.displayName(), QStringLiteral("1.4.0+12"));
    const ReleaseNote readNote = ReleaseNote::fromRecord(notes[0]);
    // The spaces at both ends and the run of spaces in the middle must come back as they were:
    // neither writing nor reading may tidy the text.
    EXPECT_EQ(readNote.summary(), QStringLiteral("  Tidy   the build  "));
    EXPECT_EQ(readNote.taskKey(), QStringLiteral("TVK-7-pu5"));
    EXPECT_EQ(readNote.scopePhaseId(), QStringLiteral("ph1"));
    EXPECT_EQ(readNote.createdAt(), at(3000));
    EXPECT_EQ(readNote.updatedAt(), at(3500));
    const ProjectScope readScope = ProjectScope::fromRecord(scopes[0]);
    EXPECT_EQ(readScope.description(), QStringLiteral("From sync"));
    EXPECT_EQ(readScope.defaultVersionId(), QStringLiteral("v1"));
}

} // namespace
} // namespace tovrin

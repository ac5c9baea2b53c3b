/*
 * Runs fixed inputs through the scope, phase, version and phase picker rules and compares the
 * results with hand-written expectations. The rules are called directly on in-memory records, so
 * no database, provider or event loop is involved. Small builders make records with only the
 * fields a test cares about, and each test passes them to one or two static functions. Larger
 * tests keep their cases in a table whose loop uses EXPECT, so one failing row doesn't hide the
 * others. The tests share no state and can run in any order.
 */
#include "features/scopes/domain/phase_picker_usecases.h"
#include "features/scopes/domain/scope_usecases.h"
#include "features/scopes/domain/version_usecases.h"

#include "support/moments.h"

#include <gtest/gtest.h>

namespace tovrin {

// gtest finds this printer by argument-dependent lookup, which doesn't look into an unnamed
// namespace, so it has to stay outside the one below. Without it a failed comparison falls back on
// gtest's generic output instead of text like "PhaseProgress(1 of 3)".
void PrintTo(const PhaseProgress &p, std::ostream *os) { *os << "PhaseProgress(" << p.done << " of " << p.total << ")"; }

namespace {

using test::at;

// The id doubles as the name, and one creation value fills both timestamps. The defaults tie on
// sort order and time, so a test about ordering has to pass both itself.
ScopePhase phase(const QString &id, qint64 sortOrder = 0, qint64 created = 0,
                 DeliveryStatus status = DeliveryStatus::planned) {
    return ScopePhase({.id = id, .scopeId = QStringLiteral("sc"), .name = id, .status = status,
                       .sortOrder = sortOrder, .createdAt = at(created), .updatedAt = at(created)});
}

// Sort order and creation have no defaults here, because the only test using this builder is about
// ordering.
ProjectScope scope(const QString &id, qint64 sortOrder, qint64 created) {
    return ProjectScope({.id = id, .projectId = QStringLiteral("p"), .name = id, .sortOrder = sortOrder,
                         .createdAt = at(created), .updatedAt = at(created)});
}

// A phaseId of nullopt means the task is in no phase. Title and key stay empty unless given, which
// matters only to the search cases of the picker.
RoadmapTask task(const QString &id, std::optional<QString> phaseId, TaskStatus status = TaskStatus::todo,
                 const QString &title = {}, const QString &key = {}) {
    return {.id = id, .key = key, .title = title, .scopePhaseId = std::move(phaseId), .status = status};
}

// Works for records with an id() accessor, such as ScopePhase, ProjectScope and ProjectVersion.
// RoadmapTask has id as a plain field, so the candidates test brings its own lambda.
template <class R> QStringList idsOf(const QList<R> &records) {
    QStringList ids;
    for (const R &r : records)
        ids.append(r.id());
    return ids;
}

// Every sentence the roadmap rules produce, exactly as the user reads it.
TEST(RoadmapSentences, EveryTextExactly) {
    const auto progress = [](qint64 done, qint64 total) { return PhaseProgress{.done = done, .total = total}; };
    // Both sides are optional so that rules returning a plain sentence and rules that may have no
    // objection fit one table; nullopt means nothing stands in the way. The rules run while the
    // table is being built, and the loop below only compares. The numbers cover the wording
    // branches: with 2 of 5 done, 5 - 2 = 3 tasks "stay" open, while 3 of 4 leaves 1 that "stays"
    // open.
    struct Case {
        const char *rule;
        std::optional<QString> actual;
        std::optional<QString> expected;
    } cases[] = {
        {"nextPhaseName 0", ScopeUsecases::nextPhaseName(0), QStringLiteral("Phase 1")},
        {"nextPhaseName 3", ScopeUsecases::nextPhaseName(3), QStringLiteral("Phase 4")},
        {"deleteSummary 0", ScopeUsecases::deleteSummary(0), QStringLiteral("Nothing is assigned to it.")},
        {"deleteSummary 1", ScopeUsecases::deleteSummary(1),
         QStringLiteral("1 task will be moved out of it, not deleted.")},
        {"deleteSummary 2", ScopeUsecases::deleteSummary(2),
         QStringLiteral("2 tasks will be moved out of it, not deleted.")},
        {"deleteSummary 1000", ScopeUsecases::deleteSummary(1000),
         QStringLiteral("1000 tasks will be moved out of it, not deleted.")},
        {"finishSummary 0 of 0", ScopeUsecases::finishSummary(progress(0, 0)),
         QStringLiteral("This phase has no tasks in it.")},
        {"finishSummary 1 of 1", ScopeUsecases::finishSummary(progress(1, 1)),
         QStringLiteral("All 1 tasks in this phase are done.")},
        {"finishSummary 4 of 4", ScopeUsecases::finishSummary(progress(4, 4)),
         QStringLiteral("All 4 tasks in this phase are done.")},
        {"finishSummary 2 of 5", ScopeUsecases::finishSummary(progress(2, 5)),
         QStringLiteral("2 of 5 tasks are done. The 3 still open stay open — finishing the phase does not close them.")},
        {"finishSummary 3 of 4", ScopeUsecases::finishSummary(progress(3, 4)),
         QStringLiteral("3 of 4 tasks are done. The 1 still open stays open — finishing the phase does not close them.")},
        {"finishSummary 0 of 1", ScopeUsecases::finishSummary(progress(0, 1)),
         QStringLiteral("0 of 1 tasks are done. The 1 still open stays open — finishing the phase does not close them.")},
        {"whyCannotFinish finished", ScopeUsecases::whyCannotFinish(phase(QStringLiteral("a"), 0, 0, DeliveryStatus::finished)),
         QStringLiteral("That phase is already finished")},
        {"whyCannotFinish planned", ScopeUsecases::whyCannotFinish(phase(QStringLiteral("a"))), std::nullopt},
        {"whyCannotFinish active", ScopeUsecases::whyCannotFinish(phase(QStringLiteral("a"), 0, 0, DeliveryStatus::active)),
         std::nullopt},
        {"whyCannotDelete published", ScopeUsecases::whyCannotDelete(true),
         QStringLiteral("This shipped in a published version. Remove it from that release first.")},
        {"whyCannotDelete not published", ScopeUsecases::whyCannotDelete(false), std::nullopt},
        {"missingPhaseRefusal", ScopeUsecases::missingPhaseRefusal(), QStringLiteral("That phase no longer exists")},
        {"duplicateMessage", VersionUsecases::duplicateMessage(QStringLiteral("1.4.0"), std::nullopt),
         QStringLiteral("Version 1.4.0 already exists")},
        {"duplicateMessage with build", VersionUsecases::duplicateMessage(QStringLiteral("1.4.0"), 12),
         QStringLiteral("Version 1.4.0+12 already exists")},
        {"duplicateMessage trims", VersionUsecases::duplicateMessage(QStringLiteral("  1.4.0 \t"), 12),
         QStringLiteral("Version 1.4.0+12 already exists")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.rule;
}

// Sort order decides first: "a" leads with 0 although it was created last, at 50. Among those with
// sort order 1, creation time 5 comes before 10, so "c" ends up last. "b" and "d" tie on both keys
// and are expected in the order they were given.
TEST(RoadmapOrder, BySortOrderThenCreationTimeKeepingTheInputAsItIs) {
    const QList<ScopePhase> phases{phase(QStringLiteral("c"), 1, 10), phase(QStringLiteral("a"), 0, 50),
                                   phase(QStringLiteral("b"), 1, 5), phase(QStringLiteral("d"), 1, 5)};
    EXPECT_EQ(idsOf(ScopeUsecases::orderedPhases(phases)),
              QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("c")}));
    // The input still starts with "c", so ordering must work on a copy and not sort the caller's
    // list in place.
    EXPECT_EQ(idsOf(phases).first(), QStringLiteral("c"));

    // "later" has the earliest creation time, 1, yet comes last because its sort order is 2. "mvp"
    // and "v2" share sort order 0 and are separated by 9 against 10.
    const QList<ProjectScope> scopes{scope(QStringLiteral("later"), 2, 1), scope(QStringLiteral("mvp"), 0, 9),
                                     scope(QStringLiteral("v2"), 0, 10)};
    EXPECT_EQ(idsOf(ScopeUsecases::ordered(scopes)),
              QStringList({QStringLiteral("mvp"), QStringLiteral("v2"), QStringLiteral("later")}));
}

// Only the done status counts as done; in-progress and blocked tasks raise the total alone. Phase
// "a" holds tasks 1, 2 and 3, of which just the first is done, giving 1 of 3.
TEST(PhaseProgressCount, CountsPlacedTasksAndTheDoneOnes) {
    const QList<RoadmapTask> tasks{
        task(QStringLiteral("1"), QStringLiteral("a"), TaskStatus::done),
        task(QStringLiteral("2"), QStringLiteral("a"), TaskStatus::inProgress),
        task(QStringLiteral("3"), QStringLiteral("a"), TaskStatus::blocked),
        task(QStringLiteral("4"), QStringLiteral("b"), TaskStatus::done),
        task(QStringLiteral("5"), std::nullopt, TaskStatus::done),
        task(QStringLiteral("6"), QStringLiteral("elsewhere"), TaskStatus::done),
    };
    EXPECT_EQ(ScopeUsecases::progressOf(QStringLiteral("a"), tasks), (PhaseProgress{.done = 1, .total = 3}));
    // An id that no task refers to gives 0 of 0 and is not an error.
    EXPECT_EQ(ScopeUsecases::progressOf(QStringLiteral("none"), tasks), (PhaseProgress{.done = 0, .total = 0}));
    // The scope's progress is the sum over its phases: 1 of 3 from "a" plus 1 of 1 from "b" makes
    // 2 of 4. Tasks 5 and 6 are done too, but one has no phase and the other sits in a phase
    // outside the list, so neither counts.
    EXPECT_EQ(ScopeUsecases::progressOfScope({phase(QStringLiteral("a")), phase(QStringLiteral("b"))}, tasks),
              (PhaseProgress{.done = 2, .total = 4}));
    // Tasks without a phase never count, even for a scope without phases.
    EXPECT_EQ(ScopeUsecases::progressOfScope({}, tasks), (PhaseProgress{}));
}

// Two versions clash only when both the name and the build number match. Names are compared
// without surrounding blanks and without regard to case; a missing build number equals only
// another missing one, so 1.4.0 and 1.4.0+12 can exist side by side.
TEST(VersionDuplicates, NamesCompareTrimmedIgnoringCaseAndBuildNumbersExactly) {
    const auto version = [](const char *id, const QString &name, std::optional<qint64> build) {
        return ProjectVersion({.id = QString::fromLatin1(id), .projectId = QStringLiteral("p"), .name = name,
                               .buildNumber = build, .createdAt = at(0), .updatedAt = at(0)});
    };
    // The stored name keeps its blanks on purpose: the comparison has to trim the existing side as
    // well as the new one.
    const QList<ProjectVersion> existing{version("v1", QStringLiteral(" 1.4.0 "), std::nullopt),
                                         version("v2", QStringLiteral("2.0-Beta"), 7)};
    // excludingId names a record to skip, so that a version can keep its own name when it is saved
    // again. The last row shows that the exclusion covers that record alone: skipping v1 still
    // leaves the clash with v2.
    struct Case {
        const char *what;
        QString name;
        std::optional<qint64> build;
        std::optional<QString> excludingId;
        bool duplicate;
    } cases[] = {
        {"same name, blanks around the stored one", QStringLiteral("1.4.0"), std::nullopt, std::nullopt, true},
        {"blanks around the new one", QStringLiteral("\t1.4.0  "), std::nullopt, std::nullopt, true},
        {"build number where the stored has none", QStringLiteral("1.4.0"), 12, std::nullopt, false},
        {"other case, same build", QStringLiteral("2.0-beta"), 7, std::nullopt, true},
        {"same name, other build", QStringLiteral("2.0-Beta"), 8, std::nullopt, false},
        {"same name, no build where the stored has one", QStringLiteral("2.0-Beta"), std::nullopt, std::nullopt, false},
        {"other name", QStringLiteral("1.4.1"), std::nullopt, std::nullopt, false},
        {"its own name, itself excluded", QStringLiteral("1.4.0"), std::nullopt, QStringLiteral("v1"), false},
        {"another's name, itself excluded", QStringLiteral("2.0-BETA"), 7, QStringLiteral("v1"), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VersionUsecases::isDuplicate(existing, c.build, c.name, c.excludingId), c.duplicate) << c.what;
    // With no versions there is nothing to clash with. The call also relies on excludingId having
    // a default.
    EXPECT_FALSE(VersionUsecases::isDuplicate({}, std::nullopt, QStringLiteral("1.0")));

    // 1.4.0+12 is accepted once; once it exists, a second 1.4.0+12 is refused.
    QList<ProjectVersion> versions = existing;
    ASSERT_FALSE(VersionUsecases::isDuplicate(versions, 12, QStringLiteral("1.4.0")));
    versions.append(version("v3", QStringLiteral("1.4.0"), 12));
    EXPECT_TRUE(VersionUsecases::isDuplicate(versions, 12, QStringLiteral("1.4.0")));
}

// Creation time outranks sort order: "mid" has the highest sort order, 3, but was created at 200
// and stays behind both versions from 300. Between those two the higher sort order comes first,
// the reverse of how phases and scopes are ordered.
TEST(VersionOrder, NewestFirstWithSameSecondVersionsBySortOrder) {
    const auto version = [](const char *id, qint64 created, qint64 sortOrder) {
        return ProjectVersion({.id = QString::fromLatin1(id), .projectId = QStringLiteral("p"),
                               .name = QString::fromLatin1(id), .sortOrder = sortOrder, .createdAt = at(created),
                               .updatedAt = at(created)});
    };
    const QList<ProjectVersion> versions{version("old", 100, 0), version("new-a", 300, 1), version("new-b", 300, 2),
                                         version("mid", 200, 3)};
    EXPECT_EQ(idsOf(VersionUsecases::newestFirst(versions)),
              QStringList({QStringLiteral("new-b"), QStringLiteral("new-a"), QStringLiteral("mid"),
                           QStringLiteral("old")}));
}

// The selection holds every task in the phase whatever its status, so the done task 3 is in it
// beside the open task 1. The result is a set, so order plays no part.
TEST(PhasePicker, InitialSelectionIsThePhasesTasks) {
    const QList<RoadmapTask> tasks{task(QStringLiteral("1"), QStringLiteral("a")),
                                   task(QStringLiteral("2"), QStringLiteral("b"), TaskStatus::done),
                                   task(QStringLiteral("3"), QStringLiteral("a"), TaskStatus::done),
                                   task(QStringLiteral("4"), std::nullopt)};
    EXPECT_EQ(PhasePickerUsecases::initialSelection(QStringLiteral("a"), tasks),
              QSet<QString>({QStringLiteral("1"), QStringLiteral("3")}));
    // A phase without tasks starts with an empty selection.
    EXPECT_TRUE(PhasePickerUsecases::initialSelection(QStringLiteral("x"), tasks).isEmpty());
}

// A task is kept only if it passes the status filter, the phase restriction and the search
// together. Done tasks are closed, and a blocked one still counts as open.
TEST(PhasePicker, CandidatesPassStatusPhaseAndSearchInOrder) {
    const QList<RoadmapTask> tasks{
        task(QStringLiteral("1"), QStringLiteral("a"), TaskStatus::todo, QStringLiteral("Login form"),
             QStringLiteral("TVK-1-abc")),
        task(QStringLiteral("2"), std::nullopt, TaskStatus::done, QStringLiteral("Fix LOGIN crash"),
             QStringLiteral("TVK-2-def")),
        task(QStringLiteral("3"), std::nullopt, TaskStatus::blocked, QStringLiteral("Settings"),
             QStringLiteral("TVK-3-ghi")),
        task(QStringLiteral("4"), QStringLiteral("b"), TaskStatus::done, QStringLiteral("Export"),
             QStringLiteral("TVK-14-jkl")),
    };
    // Joining the ids checks content and order in a single comparison; an empty result becomes an
    // empty string.
    const auto ids = [](const QList<RoadmapTask> &kept) {
        QStringList out;
        for (const RoadmapTask &t : kept)
            out.append(t.id);
        return out.join(u',');
    };
    // The search is trimmed, ignores case and looks for a part of the title or key, so "tvk-1"
    // finds both TVK-1-abc and TVK-14-jkl, and "ghi" matches at the end of a key. Blanks alone
    // count as no search. With withoutPhaseOnly set, tasks 2 and 3 remain, and the open filter
    // then leaves only 3.
    struct Case {
        const char *search;
        PhaseTaskStatusFilter filter;
        bool withoutPhaseOnly;
        const char *kept;
    } cases[] = {
        {"", PhaseTaskStatusFilter::all, false, "1,2,3,4"},
        {"", PhaseTaskStatusFilter::open, false, "1,3"},
        {"", PhaseTaskStatusFilter::closed, false, "2,4"},
        {"", PhaseTaskStatusFilter::all, true, "2,3"},
        {"", PhaseTaskStatusFilter::open, true, "3"},
        {"  login ", PhaseTaskStatusFilter::all, false, "1,2"},
        {"LOGIN", PhaseTaskStatusFilter::open, false, "1"},
        {"tvk-1", PhaseTaskStatusFilter::all, false, "1,4"},
        {"ghi", PhaseTaskStatusFilter::all, false, "3"},
        {"   ", PhaseTaskStatusFilter::closed, false, "2,4"},
        {"nothing", PhaseTaskStatusFilter::all, false, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(PhasePickerUsecases::candidates(QString::fromUtf8(c.search), c.filter, tasks, c.withoutPhaseOnly)),
                  QString::fromLatin1(c.kept))
            << '"' << c.search << "\" " << enumName(c.filter).toStdString() << ' ' << c.withoutPhaseOnly;
}

// The label joins scope name and phase name with a bullet. Id "a" is listed twice, and the first
// entry decides: "Launch • Design", not the later copy under "Other".
TEST(PhasePicker, CurrentPhaseLabelIsTheFirstMatchingPickerLabel) {
    const QList<PhaseRef> phases{{.id = QStringLiteral("a"), .phaseName = QStringLiteral("Design"), .scopeName = QStringLiteral("Launch")},
                                 {.id = QStringLiteral("b"), .phaseName = QStringLiteral("Build"), .scopeName = QStringLiteral("Launch")},
                                 {.id = QStringLiteral("a"), .phaseName = QStringLiteral("Later copy"), .scopeName = QStringLiteral("Other")}};
    // Each row carries its own phase list so that an empty one can be tried. A task without a
    // phase and a task whose phase isn't listed both give no label rather than an empty one.
    struct Case {
        std::optional<QString> phaseId;
        QList<PhaseRef> phases;
        std::optional<QString> label;
    } cases[] = {
        {QStringLiteral("a"), phases, QString::fromUtf8("Launch \u2022 Design")},
        {QStringLiteral("b"), phases, QString::fromUtf8("Launch \u2022 Build")},
        {std::nullopt, phases, std::nullopt},
        {QStringLiteral("gone"), phases, std::nullopt},
        {QStringLiteral("a"), {}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PhasePickerUsecases::currentPhaseLabel(c.phases, task(QStringLiteral("1"), c.phaseId)), c.label)
            << c.phaseId.value_or(QStringLiteral("<none>")).toStdString();
}

} // namespace
} // namespace tovrin

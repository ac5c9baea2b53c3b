/*
 * Checks how finished roadmap tasks become release note entries. The phases that ship in a version
 * are picked first, done tasks in those phases are drafted with a kind taken from their tags, and
 * drafts whose task key is already listed are dropped. The early tests exercise these steps one at
 * a time on a shared sample roadmap. The fixture at the end runs the whole chain and leaves it to
 * each test to carry the stored entries from one run to the next.
 */
#include "features/scopes/domain/release_note_usecases.h"

#include "support/moments.h"

#include <gtest/gtest.h>

namespace tovrin {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of DraftedNote. Inside the unnamed namespace below it would not be found, and failures would
// print the note in GoogleTest's generic form.
void PrintTo(const DraftedNote &n, std::ostream *os) {
    *os << "DraftedNote(" << enumName(n.kind).toStdString() << ", \"" << n.summary.toStdString() << "\", "
        << n.taskKey.toStdString() << ", " << n.phaseId.toStdString() << ")";
}

namespace {

using test::at;

const QString V = QStringLiteral("v1.4");
const QString W = QStringLiteral("v2.0");

ProjectScope scope(const char *id, std::optional<QString> defaultVersion) {
    return ProjectScope({.id = QString::fromLatin1(id), .projectId = QStringLiteral("p"), .name = QString::fromLatin1(id),
                         .defaultVersionId = std::move(defaultVersion), .createdAt = at(0), .updatedAt = at(0)});
}

// Passing std::nullopt as version leaves the choice to the scope's default; a value is the phase's
// own version and takes precedence.
ScopePhase phase(const char *id, const char *scopeId, std::optional<QString> version) {
    return ScopePhase({.id = QString::fromLatin1(id), .scopeId = QString::fromLatin1(scopeId),
                       .name = QString::fromLatin1(id), .versionId = std::move(version), .createdAt = at(0),
                       .updatedAt = at(0)});
}

// The id is the key with "id-" in front, so code that mixed up the two would fail a test. An empty
// title becomes "Title " plus the key, which means this helper cannot build a task without a
// title.
RoadmapTask task(const char *key, std::optional<QString> phaseId, TaskStatus status = TaskStatus::done,
                 const QString &title = {}) {
    const QString k = QString::fromLatin1(key);
    return {.id = QStringLiteral("id-") + k, .key = k, .title = title.isEmpty() ? QStringLiteral("Title ") + k : title,
            .scopePhaseId = std::move(phaseId), .status = status};
}

ProjectVersion version(const QString &id) {
    return ProjectVersion({.id = id, .projectId = QStringLiteral("p"), .name = id, .createdAt = at(0), .updatedAt = at(0)});
}

// Stored entries carry the time at(10), which differs from the times passed to the runs, so old
// and new entries can be told apart.
ReleaseNote stored(const char *id, std::optional<QString> taskKey, qint64 sortOrder, bool edited = false) {
    return ReleaseNote({.id = QString::fromLatin1(id), .versionId = V, .scopePhaseId = QStringLiteral("build"),
                        .kind = ReleaseNoteKind::fix, .summary = QStringLiteral("Stored ") + QString::fromLatin1(id),
                        .taskKey = std::move(taskKey), .isEdited = edited, .sortOrder = sortOrder,
                        .createdAt = at(10), .updatedAt = at(10)});
}

QStringList keysOf(const QList<ReleaseNote> &entries) {
    QStringList keys;
    for (const ReleaseNote &e : entries)
        keys.append(e.taskKey().value_or(QStringLiteral("<none>")));
    return keys;
}

// The counter sits behind a shared pointer, so copies of the returned function go on counting
// together. With a plain captured number, a copy made by the called code would count for itself
// and the caller's own function would start again at new-0.
std::function<QString()> counterIds() {
    auto next = std::make_shared<int>(0);
    return [next] { return QStringLiteral("new-") + QString::number((*next)++); };
}

// A roadmap with every way a phase can or cannot ship in V:
//   scope "mvp" ships in V by default; scope "later" defaults to W; scope "open" has no default.
struct Roadmap {
    QList<ProjectScope> scopes{scope("mvp", V), scope("later", W), scope("open", std::nullopt)};
    QList<ScopePhase> phases{
        phase("build", "mvp", std::nullopt),        // via the scope default
        phase("polish", "mvp", W),                  // own version W overrides the default V
        phase("beta", "later", V),                  // own version V overrides the default W
        phase("after", "later", std::nullopt),      // scope default W
        phase("loose", "open", std::nullopt),       // ships nowhere
        phase("orphan", "gone", V),                 // its scope is not among the scopes
    };
};

// The phase "orphan" names V itself and is still left out, because its scope is not in the list.
// The ids are expected in the order of the phase list.
TEST(ReleaseNoteDrafting, ShippingPhasesByOwnVersionOrScopeDefault) {
    const Roadmap r;
    QStringList ids;
    for (const ScopePhase &p : ReleaseNoteUsecases::shippingPhases(V, r.scopes, r.phases))
        ids.append(p.id());
    EXPECT_EQ(ids, QStringList({QStringLiteral("build"), QStringLiteral("beta")}));

    ids.clear();
    for (const ScopePhase &p : ReleaseNoteUsecases::shippingPhases(W, r.scopes, r.phases))
        ids.append(p.id());
    EXPECT_EQ(ids, QStringList({QStringLiteral("polish"), QStringLiteral("after")}));

    // A version that no scope or phase names gives an empty list, not an error.
    EXPECT_TRUE(ReleaseNoteUsecases::shippingPhases(QStringLiteral("v9"), r.scopes, r.phases).isEmpty());
}

TEST(ReleaseNoteDrafting, WhichTasksQualifyAndWithWhatKind) {
    const Roadmap r;
    const QList<ScopePhase> shipping = ReleaseNoteUsecases::shippingPhases(V, r.scopes, r.phases);
    struct Case {
        RoadmapTask task;
        QStringList tags;
        // For an entry to be drafted, its task must be done and its phase must be among the
        // shipping ones; the tags then decide the kind. They are tried in their given order: T-8
        // passes over "ui", meets "CHORE" and never gets to "fix". Without a known tag the kind is
        // feature.
        std::optional<ReleaseNoteKind> drafted; // none: no entry
        const char *why;
    } cases[] = {
        {task("T-1", QStringLiteral("build")), {}, ReleaseNoteKind::feature, "done, via the scope default, no tags"},
        {task("T-2", QStringLiteral("beta")), {QStringLiteral("story")}, ReleaseNoteKind::feature, "own version, story"},
        {task("T-3", QStringLiteral("build")), {QStringLiteral("fix")}, ReleaseNoteKind::fix, "fix"},
        {task("T-4", QStringLiteral("build")), {QStringLiteral("Bug")}, ReleaseNoteKind::fix, "tag names ignore case"},
        {task("T-5", QStringLiteral("build")), {QStringLiteral("chore"), QStringLiteral("bug")}, ReleaseNoteKind::chore,
         "chore before bug: first matching tag wins"},
        {task("T-6", QStringLiteral("build")), {QStringLiteral("bug"), QStringLiteral("chore")}, ReleaseNoteKind::fix,
         "bug before chore"},
        {task("T-7", QStringLiteral("build")), {QStringLiteral("ui"), QStringLiteral("urgent")}, ReleaseNoteKind::feature,
         "no tag of the table"},
        {task("T-8", QStringLiteral("build")), {QStringLiteral("ui"), QStringLiteral("CHORE"), QStringLiteral("fix")},
         ReleaseNoteKind::chore, "tags outside the table are skipped"},
        {task("T-9", QStringLiteral("build")), {QStringLiteral(" bug ")}, ReleaseNoteKind::feature,
         "names are looked up as given, not trimmed"},
        {task("T-10", QStringLiteral("polish")), {}, std::nullopt, "own version W overrides the scope default V"},
        {task("T-11", QStringLiteral("after")), {}, std::nullopt, "ships in another version"},
        {task("T-12", std::nullopt), {}, std::nullopt, "done without a phase"},
        {task("T-13", QStringLiteral("build"), TaskStatus::inProgress), {}, std::nullopt, "in a shipping phase, not done"},
        {task("T-14", QStringLiteral("build"), TaskStatus::blocked), {QStringLiteral("bug")}, std::nullopt, "blocked"},
        {task("T-15", QStringLiteral("orphan")), {}, std::nullopt, "phase of a scope that is gone"},
        {task("T-16", QStringLiteral("loose")), {}, std::nullopt, "phase that ships nowhere"},
        {task("T-17", QStringLiteral("deleted-phase")), {}, std::nullopt, "phase that no longer exists"},
    };

    QList<RoadmapTask> tasks;
    QHash<QString, QStringList> tags;
    QList<DraftedNote> expected;
    // Inputs and expected entries are built from the same table, so the drafts must also keep the
    // order of the tasks.
    for (const Case &c : cases) {
        tasks.append(c.task);
        // Untagged tasks are left out of the map on purpose, so a task with no entry there must be
        // treated like one with an empty tag list.
        if (!c.tags.isEmpty())
            tags.insert(c.task.id, c.tags);
        // Reading the phase id is valid here because each row that expects a draft has a phase;
        // the row without one, T-12, expects nothing.
        if (c.drafted)
            expected.append({.kind = *c.drafted, .summary = c.task.title, .taskKey = c.task.key,
                             .phaseId = *c.task.scopePhaseId});
    }
    const QList<DraftedNote> drafted = ReleaseNoteUsecases::draft(shipping, tags, tasks);
    // The sizes must agree before the loop, which indexes both lists by the same number.
    ASSERT_EQ(drafted.size(), expected.size());
    for (qsizetype i = 0; i < drafted.size(); ++i)
        EXPECT_EQ(drafted[i], expected[i]) << "entry " << i;
}

TEST(ReleaseNoteDrafting, TheSummaryIsTheTitleExactly) {
    const Roadmap r;
    // Outer spaces, double spaces and capitals must all survive, so the title is neither trimmed
    // nor reformatted.
    const QString title = QStringLiteral("  mixed CASE   and  spacing ");
    const QList<DraftedNote> drafted = ReleaseNoteUsecases::draft(
        ReleaseNoteUsecases::shippingPhases(V, r.scopes, r.phases), {},
        {task("T-1", QStringLiteral("build"), TaskStatus::done, title)});
    ASSERT_EQ(drafted.size(), 1);
    EXPECT_EQ(drafted[0].summary, title);
}

TEST(ReleaseNoteDrafting, NewDraftsSkipListedKeysExactly) {
    // Only the task key matters for this filter, so the other fields keep their defaults.
    const QList<DraftedNote> drafted{{.taskKey = QStringLiteral("T-1")},
                                     {.taskKey = QStringLiteral("T-2")},
                                     {.taskKey = QStringLiteral("T-3")},
                                     {.taskKey = QStringLiteral("T-4")}};
    const QList<ReleaseNote> entries{stored("a", QStringLiteral("T-2"), 0, true), stored("b", std::nullopt, 1),
                                     stored("c", QStringLiteral("t-3"), 2)};
    QStringList keys;
    for (const DraftedNote &n : ReleaseNoteUsecases::newDraftsOnly(drafted, entries))
        keys.append(n.taskKey);
    // T-2 is listed (edited or not); an entry without a key keeps nothing out; t-3 is not T-3.
    EXPECT_EQ(keys, QStringList({QStringLiteral("T-1"), QStringLiteral("T-3"), QStringLiteral("T-4")}));
}

// The whole run as the service will make it, stored entries carried from run to run.
class DraftingRuns : public ::testing::Test {
protected:
    // Returns just the additions and does not store them. A test that wants the next run to know
    // about them has to append them to entries itself.
    QList<ReleaseNote> run(const QList<RoadmapTask> &tasks, const QDateTime &now) {
        return ReleaseNoteUsecases::newEntries(version(V), roadmap.scopes, roadmap.phases, tags, tasks, entries, now,
                                               newId);
    }

    Roadmap roadmap;
    QHash<QString, QStringList> tags;
    QList<ReleaseNote> entries;
    // GoogleTest builds a new fixture for every test, so the ids start at new-0 each time.
    std::function<QString()> newId = counterIds();
};

TEST_F(DraftingRuns, NewEntriesContinueTheSortOrderAndShareOneTime) {
    entries = {stored("a", QStringLiteral("OLD-1"), 0), stored("b", QStringLiteral("OLD-2"), 1, true),
               stored("c", std::nullopt, 2)};
    // Tags are looked up by task id, not by key, hence the "id-" in front.
    tags.insert(QStringLiteral("id-T-2"), {QStringLiteral("bug")});
    // OLD-1 is done and in a shipping phase, but an entry with its key is already stored. It is
    // skipped without using up an id, so T-1 gets new-0 and T-2 gets new-1.
    const QList<RoadmapTask> tasks{task("T-1", QStringLiteral("build")), task("OLD-1", QStringLiteral("build")),
                                   task("T-2", QStringLiteral("beta"))};

    const QList<ReleaseNote> added = run(tasks, at(5000));
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(keysOf(added), QStringList({QStringLiteral("T-1"), QStringLiteral("T-2")}));
    for (qsizetype i = 0; i < added.size(); ++i) {
        const ReleaseNote &e = added[i];
        EXPECT_EQ(e.id(), QStringLiteral("new-") + QString::number(i));
        EXPECT_EQ(e.versionId(), V);
        // The stored sort orders end at 2, so the new entries get 3 and 4.
        EXPECT_EQ(e.sortOrder(), 3 + i);
        EXPECT_FALSE(e.isEdited());
        EXPECT_EQ(e.createdAt(), at(5000));
        EXPECT_EQ(e.updatedAt(), at(5000));
    }
    EXPECT_EQ(added[0].scopePhaseId(), QStringLiteral("build"));
    EXPECT_EQ(added[0].kind(), ReleaseNoteKind::feature);
    EXPECT_EQ(added[0].summary(), QStringLiteral("Title T-1"));
    EXPECT_EQ(added[1].scopePhaseId(), QStringLiteral("beta"));
    EXPECT_EQ(added[1].kind(), ReleaseNoteKind::fix);
}

TEST_F(DraftingRuns, ASecondRunAddsNothingAndALaterOnePicksUpNewWork) {
    QList<RoadmapTask> tasks{task("T-1", QStringLiteral("build")), task("T-2", QStringLiteral("build")),
                             task("T-3", QStringLiteral("build"), TaskStatus::todo)};
    const QList<ReleaseNote> first = run(tasks, at(100));
    ASSERT_EQ(keysOf(first), QStringList({QStringLiteral("T-1"), QStringLiteral("T-2")}));
    entries += first;

    // The same tasks qualify again, but their keys are now listed, which makes repeating a run
    // harmless.
    EXPECT_TRUE(run(tasks, at(200)).isEmpty());

    // The user rewords T-1 and removes T-2; T-3 gets done.
    entries[0] = entries[0].copyWith(QStringLiteral("Reworded"), at(300));
    entries.removeAt(1);
    tasks[2].status = TaskStatus::done;
    const QList<ReleaseNote> third = run(tasks, at(400));
    // The reworded T-1 stays out because its key is still listed. T-2 returns, since a removed
    // entry leaves no trace that the next run could consult.
    EXPECT_EQ(keysOf(third), QStringList({QStringLiteral("T-2"), QStringLiteral("T-3")}));
    // After the removal just T-1 with sort order 0 is left, so numbering goes on at 1 and the
    // place of the removed entry is used again.
    EXPECT_EQ(third[0].sortOrder(), 1);
    EXPECT_EQ(third[1].sortOrder(), 2);
    // The run must leave the user's wording in the stored entry alone.
    EXPECT_EQ(entries[0].summary(), QStringLiteral("Reworded"));
}

TEST_F(DraftingRuns, NothingShipsNothingIsAdded) {
    const QList<RoadmapTask> tasks{task("T-1", QStringLiteral("build"))};
    // The task itself is done and would qualify for V, so the empty result comes from the version
    // alone.
    EXPECT_TRUE(ReleaseNoteUsecases::newEntries(version(QStringLiteral("v-none")), roadmap.scopes, roadmap.phases,
                                                tags, tasks, entries, at(1), newId)
                    .isEmpty());
    EXPECT_EQ(newId(), QStringLiteral("new-0")); // no id was spent
}

} // namespace
} // namespace tovrin

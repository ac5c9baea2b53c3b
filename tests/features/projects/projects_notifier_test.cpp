/*
 * Drives the projects notifier over a real database and checks the state it publishes, the rows it
 * offers to views and what ends up stored. Writes go through the notifier, the service or plain
 * SQL, the last standing in for a sync or another device. Published state follows a write later,
 * so tests wait for a condition before they read it. Two clocks are set by hand: now dates what is
 * written, and healthNow is the moment from which project health is judged. Failures reach the
 * user as a sentence in the state's error, except for refused writes to existing projects, which
 * throw.
 */
#include "projects_state_fixture.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

class ProjectsNotifierTest : public ProjectsStateFixture {};

// A fresh state is loading, not empty, so a view can tell "not read yet" from "nothing there".
TEST_F(ProjectsNotifierTest, EmptyThenReadyWithTheFirstProjectAndTheErrorCleared) {
    EXPECT_EQ(ProjectsState().status, ViewStatus::loading);
    EXPECT_EQ(ProjectsState().filter, ProjectStatus::active) << "the status filter starts at active";
    ASSERT_TRUE(waitState([](const ProjectsState &s) { return s.status == ViewStatus::empty; }));
    EXPECT_EQ(notifier->statusName(), "empty");

    // The refused blank tag is there to leave an error behind, which the arrival of the new
    // project must then clear.
    ASSERT_FALSE(await(notifier->createTag(QStringLiteral("   "))));
    EXPECT_EQ(state().error, "Enter a project tag");
    createProject(QStringLiteral("Website"));
    ASSERT_TRUE(waitProjects(1));
    EXPECT_EQ(state().status, ViewStatus::ready);
    EXPECT_FALSE(state().error) << "a new list of projects clears the error";
}

// Three active projects are within the cap and the fourth exceeds it. Only active projects count,
// so parking one is enough to get back under.
TEST_F(ProjectsNotifierTest, WipCapIsOverAtFourActiveAndParkingBringsItBack) {
    for (const char *name : {"Alpha", "Beta", "Gamma"})
        createProject(QString::fromLatin1(name));
    ASSERT_TRUE(waitProjects(3));
    EXPECT_FALSE(state().isOverWipCap());
    const Project delta = createProject(QStringLiteral("Delta"));
    ASSERT_TRUE(waitProjects(4));
    EXPECT_TRUE(state().isOverWipCap());
    EXPECT_EQ(notifier->activeCount(), 4);

    await(notifier->park(delta.id()));
    ASSERT_TRUE(waitState([](const ProjectsState &s) { return !s.isOverWipCap(); }));
    EXPECT_EQ(state().byId(delta.id())->status(), ProjectStatus::parked);
    EXPECT_EQ(state().healthFor(*state().byId(delta.id())), ProjectHealth::resting);
    EXPECT_EQ(modelKeys(notifier->projectRows()).size(), 4) << "the Active header and three cards";
    EXPECT_TRUE(notifier->shownCard(delta.id()).isEmpty()) << "the status filter is on active";
    // An empty string removes the status filter, so parked projects show as well.
    notifier->setFilter(QString());
    // The first four rows are the Active header and its three cards; mid(4) leaves the parked
    // group.
    EXPECT_EQ(modelKeys(notifier->projectRows()).mid(4), QStringList({"group-parked", delta.id()}));
    notifier->setColumns(2);
    // The Active header, two rows for three cards, the parked header and one row for its card make
    // five.
    EXPECT_EQ(modelKeys(notifier->projectRows()).size(), 5) << "two cards to a row";
    EXPECT_EQ(notifier->shownCard(delta.id()).value("status"), "parked");
}

TEST_F(ProjectsNotifierTest, SummariesCountOpenAndDoneAndHealthFollowsTasksAndSessions) {
    const Project p = createProject(QStringLiteral("Website"));
    const Project q = createProject(QStringLiteral("Other"));
    ASSERT_TRUE(waitProjects(2));
    // A project without tasks has no entry in the map, and the lookup answers with zeros.
    EXPECT_EQ(state().taskSummaryFor(p.id()), (ProjectTaskSummary{0, 0})) << "no tasks, no entry";
    EXPECT_EQ(state().healthFor(p), ProjectHealth::moving);
    EXPECT_EQ(ProjectsState().healthFor(p), ProjectHealth::moving) << "before any health: moving when active";

    // Twelve days after creation with open work and no activity: stalled.
    healthNow = now.addDays(12);
    await(tasks->create(std::nullopt, p.id(), std::nullopt, QStringLiteral("One")));
    await(tasks->create(std::nullopt, p.id(), std::nullopt, QStringLiteral("Two")));
    std::optional<Task> c = await(tasks->create(std::nullopt, p.id(), std::nullopt, QStringLiteral("Three")));
    await(tasks->create(std::nullopt, q.id(), std::nullopt, QStringLiteral("Open")));
    ASSERT_TRUE(c);
    // The task for q is written last, so its count is what to wait for before reading the health
    // of p.
    ASSERT_TRUE(waitState([&](const ProjectsState &s) { return s.taskSummaryFor(q.id()).openCount == 1; }));
    EXPECT_EQ(state().healthByProject.value(p.id()), ProjectHealth::stalled);
    EXPECT_EQ(notifier->shownCard(p.id()).value("health"), "stalled");

    // A task done a day ago moves it again, though no project row changed.
    now = healthNow.addDays(-1);
    // The task is closed at a time eleven days after creation and one day before the moment health
    // is judged from, recent enough to count as activity.
    await(tasks->setStatus(c->id(), TaskStatus::done, std::nullopt));
    // Three tasks, one of them done: two open and one done.
    ASSERT_TRUE(waitState([&](const ProjectsState &s) { return s.taskSummaryFor(p.id()) == ProjectTaskSummary{2, 1}; }));
    EXPECT_EQ(state().healthByProject.value(p.id()), ProjectHealth::moving);
    // Asks the map itself, since taskSummaryFor() would answer zeros for a missing entry and hide
    // the difference.
    EXPECT_FALSE(state().taskSummaryByProject.contains(QStringLiteral("none")));
    EXPECT_EQ(notifier->shownCard(p.id()).value("openCount"), 2);

    // So does a new focus session.
    EXPECT_EQ(state().healthByProject.value(q.id()), ProjectHealth::stalled);
    now = healthNow.addSecs(-3600);
    // Starting the session is enough; it is never finished here.
    await(focus->start(q.id(), q.key(), q.name(), std::nullopt));
    ASSERT_TRUE(waitState([&](const ProjectsState &s) { return s.healthByProject.value(q.id()) == ProjectHealth::moving; }));

    // Parking outweighs the rest: q has an open task and a session an hour old, yet it is resting.
    await(service->setStatus(q.id(), ProjectStatus::parked));
    ASSERT_TRUE(waitState([&](const ProjectsState &s) { return s.healthByProject.value(q.id()) == ProjectHealth::resting; }));
}

TEST_F(ProjectsNotifierTest, HealthIsWorkedOutAgainAsTheHoursPassWithNothingElseChanging) {
    // The ticker reads the clock through the lambda, so a later change to healthNow reaches it.
    WallClockTicker ticker([this] { return healthNow; }, 0);
    notifier->follow(ticker);
    const Project p = createProject(QStringLiteral("Website"));
    await(tasks->create(std::nullopt, p.id(), std::nullopt, QStringLiteral("Open work")));
    ASSERT_TRUE(waitState([&](const ProjectsState &s) { return s.taskSummaryFor(p.id()).openCount == 1; }));
    EXPECT_EQ(state().healthByProject.value(p.id()), ProjectHealth::moving);

    // Twelve days on, the screen still open: the next turn of the hour marks it stalled.
    healthNow = now.addDays(12);
    // Runs the check by hand instead of waiting for real time. The new health is read straight
    // afterwards without a wait, so it must be worked out within this call.
    ticker.check();
    EXPECT_EQ(state().healthByProject.value(p.id()), ProjectHealth::stalled);
    EXPECT_EQ(notifier->shownCard(p.id()).value("health"), "stalled");
}

TEST_F(ProjectsNotifierTest, TagFilterTogglesAndShrinksWhenNoProjectHoldsTheTag) {
    const Project a = createProject(QStringLiteral("Alpha"));
    const Project b = createProject(QStringLiteral("Beta"));
    await(service->setTags(a.id(), {QStringLiteral("solo")}));
    await(service->setTags(b.id(), {QStringLiteral("office"), QStringLiteral("alpha")}));
    // Waits for the tags as well as the projects, because the filter is matched against both.
    ASSERT_TRUE(waitState([&](const ProjectsState &s) { return s.tagsFor(b.id()).size() == 2 && s.projects.size() == 2; }));

    notifier->toggleTagFilter(QStringLiteral("solo"));
    EXPECT_EQ(names(state().filtered()), QStringList{"Alpha"});
    notifier->toggleTagFilter(QStringLiteral("alpha"));
    EXPECT_EQ(names(state().filtered()), QStringList({"Alpha", "Beta"})) << "either tag passes";
    notifier->toggleTagFilter(QStringLiteral("alpha"));
    EXPECT_EQ(state().tagFilter, QSet<QString>{"solo"}) << "toggling twice restores the filter";

    // Alpha was the only project tagged solo. If the filter kept a tag no project holds, the list
    // would stay empty for no visible reason.
    await(service->setTags(a.id(), {}));
    ASSERT_TRUE(waitState([](const ProjectsState &s) { return s.tagFilter.isEmpty(); }))
        << "the last project holding the tag lost it";
    notifier->toggleTagFilter(QStringLiteral("office"));
    notifier->clearTagFilter();
    EXPECT_TRUE(state().tagFilter.isEmpty());

    ASSERT_TRUE(waitState([](const ProjectsState &s) { return s.tagCatalog.size() >= 3; }));
    // Removes alpha from the catalog behind the notifier's back while Beta still carries it, so
    // the tag is known only from a project.
    exec(*database, QStringLiteral("DELETE FROM project_tag_catalog WHERE name = 'alpha'"));
    ASSERT_TRUE(waitState([](const ProjectsState &s) { return s.tagCatalog.size() == 3; }));
    EXPECT_EQ(state().availableTags(), catalogNames() + QStringList{"alpha"}) << "the catalog, then the rest";
    // Works on a copy, so the notifier's own state keeps its catalog for the last check.
    ProjectsState noCatalog = state();
    noCatalog.tagCatalog.clear();
    EXPECT_EQ(noCatalog.availableTags(), QStringList({"office", "business", "solo", "alpha"})) << "starters first";
    EXPECT_EQ(modelKeys(notifier->tagChoices()), state().availableTags());
}

TEST_F(ProjectsNotifierTest, ReorderShowsTheNewOrderAtOnceThenStoresIt) {
    const Project a = createProject(QStringLiteral("A"));
    const Project b = createProject(QStringLiteral("B"));
    const Project parked = createProject(QStringLiteral("P"));
    const Project c = createProject(QStringLiteral("C"));
    await(service->setStatus(parked.id(), ProjectStatus::parked));
    ASSERT_TRUE(waitState([&](const ProjectsState &s) {
        return s.projects.size() == 4 && s.byId(parked.id())->status() == ProjectStatus::parked;
    }));

    notifier->startReordering();
    notifier->setFilter(QStringLiteral("parked"));
    // Starting again after the filter was switched to parked must bring it back to active, because
    // positions in reorderActive() refer to the active projects only.
    notifier->startReordering();
    EXPECT_EQ(state().filter, ProjectStatus::active) << "reorder mode forces the active filter";
    // The result is held rather than awaited, so the next line sees the order before the write has
    // been waited for. Among the active A, B, C, moving index 0 to 2 gives B, C, A.
    auto pending = notifier->reorderActive(0, 2);
    EXPECT_EQ(names(state().projects), QStringList({"B", "C", "A", "P"})) << "shown before the write";
    await(std::move(pending));
    // Active projects are numbered from 0 among themselves, so A ends at 2, the same value the
    // parked project keeps. Sort orders are therefore not unique across statuses.
    ASSERT_TRUE(waitState([&](const ProjectsState &s) { return s.byId(a.id())->sortOrder() == 2; }));
    EXPECT_EQ(state().byId(b.id())->sortOrder(), 0);
    EXPECT_EQ(state().byId(c.id())->sortOrder(), 1);
    EXPECT_EQ(state().byId(parked.id())->sortOrder(), 2) << "a parked project keeps its sort order";
    EXPECT_EQ(modelKeys(notifier->reorderProjects()), QStringList({b.id(), c.id(), a.id()}));

    // Only three projects are active, so 7 is no valid target and the whole move is dropped; B
    // stays first.
    await(notifier->reorderActive(0, 7));
    EXPECT_EQ(state().byId(b.id())->sortOrder(), 0) << "an index outside the list does nothing";
    notifier->finishReordering();
    EXPECT_FALSE(state().isReordering);
    EXPECT_EQ(state().filter, ProjectStatus::active);
}

TEST_F(ProjectsNotifierTest, ReorderTagsStoresTheMovedCatalogOrder) {
    emptyCatalog();
    for (const char *name : {"a", "b", "c"})
        await(service->createTag(QString::fromLatin1(name)));
    ASSERT_TRUE(waitState([](const ProjectsState &s) { return s.tagCatalog.size() == 3; }));
    ASSERT_EQ(catalogNames(), QStringList({"a", "b", "c"}));

    // The cases build on one another, each starting from the order the last one left. From b, a,
    // c, a source of 5 changes nothing, while a target of 9 is cut to the last place and gives a,
    // c, b. That differs from reorderActive(), which ignores a target outside the list.
    struct Case {
        int from, to;
        QStringList expected;
    };
    const Case cases[] = {{0, 2, {"b", "c", "a"}}, {2, 0, {"a", "b", "c"}}, {0, 1, {"b", "a", "c"}}, {5, 0, {"b", "a", "c"}},
                          {0, 9, {"a", "c", "b"}}};
    for (const Case &c : cases) {
        await(notifier->reorderTags(c.from, c.to));
        ASSERT_TRUE(waitState([&](const ProjectsState &) { return catalogNames() == c.expected; }))
            << c.from << "→" << c.to << " gave " << catalogNames().join(',').toStdString();
    }
    EXPECT_EQ(modelKeys(notifier->tagCatalog()).size(), 3);
}

TEST_F(ProjectsNotifierTest, TagCreateAndRenameRefusals) {
    // Later counts depend on this start of three entries: alpha and beta make five, and deleting
    // beta leaves four.
    ASSERT_TRUE(waitState([](const ProjectsState &s) { return s.tagCatalog.size() == 3; }));
    const std::optional<ProjectTag> alpha = await(notifier->createTag(QStringLiteral("alpha")));
    const std::optional<ProjectTag> beta = await(notifier->createTag(QStringLiteral(" Beta ")));
    ASSERT_TRUE(alpha && beta);
    EXPECT_EQ(beta->name(), "beta");
    // Creating is safe to repeat: "BETA" normalises to beta and finds the entry made above instead
    // of failing.
    const std::optional<ProjectTag> again = await(notifier->createTag(QStringLiteral("BETA")));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id(), beta->id()) << "an existing name returns the existing entry";

    EXPECT_FALSE(await(notifier->createTag(QString(31, QLatin1Char('x')))));
    EXPECT_EQ(state().error, "Use 30 characters or fewer");

    EXPECT_FALSE(await(notifier->renameTag(*alpha, QStringLiteral("Beta"))));
    EXPECT_EQ(state().error, "A tag called \"Beta\" already exists") << "the name as the caller typed it";
    EXPECT_FALSE(await(notifier->renameTag(*alpha, QStringLiteral("  "))));
    EXPECT_EQ(state().error, "Enter a project tag");
    // Leaves beta as a stale copy of a deleted entry, so the rename below has a tag object but no
    // row to change.
    await(service->deleteTag(beta->id()));
    ASSERT_TRUE(waitState([](const ProjectsState &s) { return s.tagCatalog.size() == 4; }));
    EXPECT_FALSE(await(notifier->renameTag(*beta, QStringLiteral("Delta"))));
    EXPECT_EQ(state().error, ProjectsNotifier::kTagGone) << "deleted meanwhile, not a taken name";
    EXPECT_TRUE(await(notifier->renameTag(*alpha, QStringLiteral("Gamma"))));
    // The new name is stored normalised, as gamma, though it was typed "Gamma".
    ASSERT_TRUE(waitState([](const ProjectsState &s) {
        return std::ranges::any_of(s.tagCatalog, [](const ProjectTag &t) { return t.name() == "gamma"; });
    }));
}

TEST_F(ProjectsNotifierTest, CreateWithTagsAndACollidingKeyReportsASentence) {
    // Blank text as the description is stored as no description, the name is trimmed, and the tags
    // are normalised.
    ASSERT_TRUE(await(notifier->createProject(QColor(0xFF10B981), QStringLiteral("  "), QStringLiteral(" Website "),
                                              {QStringLiteral("Solo"), QStringLiteral("new one")})));
    ASSERT_TRUE(waitProjects(1));
    const Project p = state().projects.first();
    EXPECT_EQ(p.name(), "Website");
    EXPECT_EQ(p.key(), "WBS");
    EXPECT_FALSE(p.description());
    ASSERT_TRUE(waitState([&](const ProjectsState &s) { return s.tagsFor(p.id()).size() == 2; }));
    EXPECT_EQ(state().tagsFor(p.id()), QSet<QString>({"solo", "new one"}));

    // Two creates in flight derive the same key; the second insert meets the unique key.
    QStringList errors;
    // Collects errors on each state change instead of reading the state at the end, when a newly
    // arrived list may already have cleared them.
    QObject::connect(notifier.get(), &ProjectsNotifier::stateChanged, [&] {
        if (state().error)
            errors.append(*state().error);
    });
    // Both calls start before either is awaited, so neither sees the other's key among the taken
    // ones.
    auto first = notifier->createProject(QColor(0xFF2563EB), {}, QStringLiteral("Mobile"), {});
    auto second = notifier->createProject(QColor(0xFF2563EB), {}, QStringLiteral("Mobile"), {});
    const bool firstStored = await(std::move(first));
    const bool secondStored = await(std::move(second));
    // Exactly one must succeed; which one is left open.
    EXPECT_NE(firstStored, secondStored);
    EXPECT_EQ(errors, QStringList{ProjectsNotifier::kDuplicateKey}) << "a sentence, never the store's message";
}

TEST_F(ProjectsNotifierTest, EditWritesOnlyChangedFieldsAndRefusesGoneOrViewOnlyProjects) {
    const Project p = createProject(QStringLiteral("Website"), QStringLiteral("old"));
    ASSERT_TRUE(waitProjects(1));
    // A sync changes the description after the editor opened.
    exec(*database, QStringLiteral("UPDATE projects SET description = 'synced' WHERE id = ?"), {p.id()});
    // The passed p is the project as the editor opened it, and the entered values are compared
    // with that, not with the current row. The description still equals p's "old", so it is not
    // written and the synced text survives.
    await(notifier->editProject(QColor(0xFFEF4444), QStringLiteral("old"), QStringLiteral(" Renamed "), p, {}, {}));
    const Project stored = *find(p.id());
    EXPECT_EQ(stored.name(), "Renamed");
    EXPECT_EQ(stored.colorValue(), 0xFFEF4444u);
    EXPECT_EQ(stored.description(), "synced") << "an untouched field keeps what sync wrote";

    viewOnly.insert(p.id());
    // A view-only project refuses the write with an exception, not with an error sentence in the
    // state.
    EXPECT_THROW(await(notifier->setStatus(p.id(), ProjectStatus::parked)), ProjectStateError);
    EXPECT_THROW(await(notifier->deleteProject(p.id())), ProjectStateError);
    EXPECT_FALSE(notifier->canWrite(p.id()));
    viewOnly.clear();

    await(notifier->deleteProject(p.id()));
    // Caught by hand instead of with EXPECT_THROW because the message is checked too.
    try {
        await(notifier->editProject(QColor(0xFFEF4444), {}, QStringLiteral("Again"), p, {}, {QStringLiteral("solo")}));
        ADD_FAILURE() << "editing a deleted project must fail";
    } catch (const ProjectStateError &e) {
        EXPECT_EQ(e.message(), ProjectsNotifier::kProjectGone);
    }
    // The failed edit also asked for the tag solo; no tag row may remain for a project that is
    // gone.
    EXPECT_EQ(count(*database, QStringLiteral("SELECT COUNT(*) FROM project_tags")), 0) << "nothing half-written";
}

// A name and description stored with blanks around them (written elsewhere) come back from an
// untouched editor as they were shown; sync changes both while the editor is open, and the save
// must leave the row alone.
TEST_F(ProjectsNotifierTest, AnUntouchedEditWritesNothingAlsoForTextStoredWithBlanks) {
    const Project created = createProject(QStringLiteral("Website"), QStringLiteral("old"));
    // The value 5 in updated_at acts as a marker: it must still be there at the end, so a save
    // that stamps the row gives itself away.
    exec(*database, QStringLiteral("UPDATE projects SET name = '  Website ', description = ' old ', updated_at = 5"));
    const Project opened = *find(created.id());
    exec(*database, QStringLiteral("UPDATE projects SET name = 'Synced', description = 'synced'"));
    // Hands back the opened project's own values. If only one side were trimmed, "Website" against
    // "  Website " would look like a change and overwrite the synced name.
    await(notifier->editProject(opened.color(), opened.description().value_or(QString()), opened.name(), opened, {}, {}));
    // One row must match on name, description and time together, so a write to any of the three
    // brings the count to 0.
    EXPECT_EQ(count(*database, QStringLiteral("SELECT COUNT(*) FROM projects WHERE name = 'Synced' AND "
                                              "description = 'synced' AND updated_at = 5")),
              1);
}

TEST_F(ProjectsNotifierTest, ACreateWhoseTagsCannotBeStoredLeavesNoProjectToCreateTwice) {
    // The trigger lets the project row in but aborts the insert of its tag, so the failure strikes
    // after the create has begun. The project must then be undone as well.
    exec(*database, QStringLiteral("CREATE TEMP TRIGGER refuse_tags BEFORE INSERT ON project_tags "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_FALSE(await(notifier->createProject(QColor(0xFF10B981), {}, QStringLiteral("Website"), {QStringLiteral("solo")})));
    EXPECT_EQ(state().error, ProjectsNotifier::kCreateFailed);
    EXPECT_EQ(count(*database, QStringLiteral("SELECT COUNT(*) FROM projects")), 0) << "no project left behind";

    // The user saves again once the store takes tags: one project, with its tag.
    exec(*database, QStringLiteral("DROP TRIGGER refuse_tags"));
    // The same call as before, as a user pressing save again would make it.
    EXPECT_TRUE(await(notifier->createProject(QColor(0xFF10B981), {}, QStringLiteral("Website"), {QStringLiteral("solo")})));
    ASSERT_TRUE(waitProjects(1));
    EXPECT_EQ(count(*database, QStringLiteral("SELECT COUNT(*) FROM projects")), 1);
    // A leftover row from the first try would have pushed the key to WBS2.
    EXPECT_EQ(state().projects.first().key(), "WBS") << "the key is not spent by the failed try";
    ASSERT_TRUE(waitState([](const ProjectsState &s) { return s.tagsFor(s.projects.first().id()) == QSet<QString>{"solo"}; }));
}

// A project row that cannot be read (a status from a newer device) is no shorter list: the list
// cannot be read; once the row can be read, the list comes whole and Try again keeps it.
TEST_F(ProjectsNotifierTest, AnUnreadableProjectFailsTheListInsteadOfShorteningIt) {
    // One readable project is present on purpose: a list that merely skipped the bad row would
    // show it and look ready.
    createProject(QStringLiteral("Website"));
    insertProjectRow(QStringLiteral("from-newer"), QStringLiteral("NW"), QStringLiteral("someday"));
    ASSERT_TRUE(waitState([](const ProjectsState &s) { return s.status == ViewStatus::error; }));
    EXPECT_TRUE(state().projects.isEmpty()) << "not a list without the row";

    exec(*database, QStringLiteral("UPDATE projects SET status = 'active' WHERE id = 'from-newer'"));
    // Asks for the list again after the error, now that both rows can be read.
    notifier->retry();
    ASSERT_TRUE(waitProjects(2));
    EXPECT_EQ(state().status, ViewStatus::ready);
    EXPECT_FALSE(state().error);
}

} // namespace

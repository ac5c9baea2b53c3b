/*
 * Drives the project editor against a live service and the state that follows the database. An
 * editor opened with an empty id describes a new project, and one opened with an id edits that
 * project. Changes made through the service or by raw SQL play the part of sync and reach the
 * editor later, so the tests wait for the state or the chips before they go on. The central rule
 * is how tags merge: stored tags replace the selection until the user toggles one, and saving then
 * applies only the user's own additions and removals.
 */
#include "projects_state_fixture.h"
#include "support/database_quiet.h"
#include "support/patience.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

class ProjectEditorTest : public ProjectsStateFixture {
public:
    void SetUp() override {
        ProjectsStateFixture::SetUp();
        // The tests count from these three catalog tags, so none may start before they have
        // arrived. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(waitState([](const ProjectsState &s) { return s.tagCatalog.size() == 3; }));
    }
    // Keys come in row order, so a comparison checks the order of the chips as well as their
    // names.
    QStringList chipKeys(ProjectEditorNotifier &editor) {
        QStringList out;
        for (const KeyedListModel::Row &row : editor.tagChips()->rows())
            out.append(row.key);
        return out;
    }
};

TEST_F(ProjectEditorTest, NewProjectStartsEmptyAndPreviewsTheKeyAsTyped) {
    ProjectEditorNotifier editor(notifier.get(), QString());
    // Checks the model's signals and indexes on each change and aborts at the first inconsistency.
    // Declared after the editor, so it is destroyed before the model it watches.
    QAbstractItemModelTester tester(editor.tagChips(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(editor.title(), "New project");
    EXPECT_EQ(editor.subtitle(), "Its key is taken from the name.");
    EXPECT_EQ(editor.color().rgba(), 0xFF2563EBu);
    EXPECT_TRUE(editor.tags().isEmpty());
    // With no name typed yet the preview falls back to PRJ.
    EXPECT_EQ(editor.keyPreview(), "Tasks will be keyed PRJ-1, PRJ-2 …");
    // One letter is too short for a key, so W is filled up to WX; "Website" below gives W, B and
    // S.
    editor.setName(QStringLiteral("W"));
    EXPECT_EQ(editor.keyPreview(), "Tasks will be keyed WX-1, WX-2 …");
    editor.setName(QStringLiteral("Website"));
    EXPECT_EQ(editor.keyPreview(), "Tasks will be keyed WBS-1, WBS-2 …");
    EXPECT_EQ(chipKeys(editor), state().availableTags());

    // A null string and one of spaces alone both count as blank, and submit must give the same
    // sentence as the validator shown while typing.
    for (const QString &blank : {QString(), QStringLiteral("   ")}) {
        EXPECT_EQ(await(editor.submit(blank, QString())), "A name is required");
        EXPECT_EQ(editor.validateName(blank), "A name is required");
    }
    // One character over the limit of 120.
    EXPECT_EQ(editor.validateName(QString(121, QLatin1Char('a'))), "At most 120 characters");
    EXPECT_TRUE(state().projects.isEmpty()) << "an invalid name saves nothing";
}

TEST_F(ProjectEditorTest, AddingTagsNormalisesSelectsAndRefuses) {
    ProjectEditorNotifier editor(notifier.get(), QString());
    // An empty result means success; a refusal would be the sentence to show. The name is trimmed
    // and lower-cased before it is selected.
    EXPECT_FALSE(await(editor.addTag(QStringLiteral("  Side Gig "))));
    EXPECT_EQ(editor.tags(), QStringList{"side gig"});
    ASSERT_TRUE(waitState([](const ProjectsState &s) { return s.tagCatalog.size() == 4; }));
    EXPECT_FALSE(await(editor.addTag(QStringLiteral("SOLO"))));
    // "SOLO" becomes "solo", which the catalog already has, so the count stays at the 3 starting
    // tags plus "side gig".
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().tagCatalog.size() == 4; }, kHangLimitMs));
    EXPECT_EQ(editor.tags(), QStringList({"side gig", "solo"})) << "selected without a second catalog entry";
    EXPECT_EQ(await(editor.addTag(QString(31, QLatin1Char('x')))), "Use 30 characters or fewer");
    EXPECT_EQ(editor.tags().size(), 2) << "a refused name changes nothing";

    // Toggling removes a selected tag and appends one that is not selected, so off and on again
    // turns side gig, solo into solo, side gig.
    editor.toggleTag(QStringLiteral("side gig"));
    EXPECT_EQ(editor.tags(), QStringList{"solo"});
    editor.toggleTag(QStringLiteral("side gig"));
    EXPECT_EQ(editor.tags(), QStringList({"solo", "side gig"})) << "a re-selected tag goes to the end";
    ASSERT_TRUE(QTest::qWaitFor([&] { return chipKeys(editor).contains("side gig"); }, kHangLimitMs));
}

TEST_F(ProjectEditorTest, ChipsFollowStoredTagsUntilTouchedThenOnlyCatalogChanges) {
    const Project p = createProject(QStringLiteral("Website"));
    await(service->setTags(p.id(), {QStringLiteral("solo")}));
    // The editor reads its first selection from the state, so the stored tag has to arrive there
    // before the editor is opened.
    ASSERT_TRUE(waitState([&](const ProjectsState &s) { return s.tagsFor(p.id()).size() == 1; }));
    ProjectEditorNotifier editor(notifier.get(), p.id());
    EXPECT_EQ(editor.title(), "Edit project");
    EXPECT_EQ(editor.subtitle(), "WBS");
    EXPECT_EQ(editor.keyPreview(), "Tasks stay keyed WBS-1, WBS-2 …");
    EXPECT_EQ(editor.tags(), QStringList{"solo"});

    await(service->setTags(p.id(), {QStringLiteral("solo"), QStringLiteral("office")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.tags().size() == 2; }, kHangLimitMs)) << "sync's tags show while untouched";

    // This first toggle marks the tags as touched. The selection now holds solo, office and
    // business, and emptying the stored set next must leave all three.
    editor.toggleTag(QStringLiteral("business"));
    await(service->setTags(p.id(), {}));
    ASSERT_TRUE(waitState([&](const ProjectsState &s) { return s.tagsFor(p.id()).isEmpty(); }));
    EXPECT_EQ(editor.tags().size(), 3) << "touched: stored tags no longer replace the selection";

    // Copied out of the state, because the catalog list there is replaced once the rename and the
    // delete come through.
    const ProjectTag office = *std::ranges::find_if(state().tagCatalog, [](const ProjectTag &t) { return t.name() == "office"; });
    const ProjectTag business = *std::ranges::find_if(state().tagCatalog, [](const ProjectTag &t) { return t.name() == "business"; });
    // A touched selection still follows the catalog: office turns into desk in place, and business
    // drops out when its entry is deleted.
    await(service->renameTag(office, QStringLiteral("desk")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.tags().contains("desk"); }, kHangLimitMs));
    EXPECT_EQ(editor.tags().indexOf("desk"), 0) << "a renamed tag keeps its place";
    await(service->deleteTag(business.id()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.tags().contains("business"); }, kHangLimitMs));

    const QString typed = editor.name();
    EXPECT_EQ(typed, "Website");
    EXPECT_FALSE(await(editor.submit(QStringLiteral("Site"), QStringLiteral("notes"))));
    ASSERT_TRUE(waitState([&](const ProjectsState &s) { return s.byId(p.id())->name() == "Site"; }));
    EXPECT_EQ(state().byId(p.id())->description(), "notes");
    // The user only added "business", which the catalog then lost: the tags sync removed stay removed.
    ASSERT_TRUE(waitForQuietDatabase(*database)) << "what the save set off never reached the state";
    EXPECT_TRUE(state().tagsFor(p.id()).isEmpty());
}

// The save works from a difference and not from the whole selection. Opened with solo and office,
// the user drops office and adds business. The stored set has meanwhile grown to solo, office and
// side gig, so applying the two changes gives solo, business and side gig.
TEST_F(ProjectEditorTest, SavingWritesOnlyTheTagsTheUserChangedSinceOpening) {
    const Project p = createProject(QStringLiteral("Website"));
    await(service->setTags(p.id(), {QStringLiteral("solo"), QStringLiteral("office")}));
    ASSERT_TRUE(waitState([&](const ProjectsState &s) { return s.tagsFor(p.id()).size() == 2; }));
    ProjectEditorNotifier editor(notifier.get(), p.id());
    editor.toggleTag(QStringLiteral("office"));
    editor.toggleTag(QStringLiteral("business"));
    // Sync adds a tag the open editor never showed.
    addTagRow(p.id(), QStringLiteral("side gig"));
    // The state has to know the third tag before the save, or the test would not show that an
    // addition unknown to the user survives.
    ASSERT_TRUE(waitState([&](const ProjectsState &s) { return s.tagsFor(p.id()).size() == 3; }));
    EXPECT_FALSE(await(editor.submit(QStringLiteral("Website"), QString())));
    ASSERT_TRUE(waitState([&](const ProjectsState &s) {
        return s.tagsFor(p.id()) == QSet<QString>({"solo", "business", "side gig"});
    })) << "the user's removal and addition land, sync's addition stays";

    // An editor whose chips were never touched writes no tags, whatever sync did meanwhile.
    ProjectEditorNotifier untouched(notifier.get(), p.id());
    // This editor was opened while solo was still stored. If its save wrote back the tags it
    // opened with, solo would return.
    exec(*database, QStringLiteral("DELETE FROM project_tags WHERE name = 'solo'"));
    ASSERT_TRUE(waitState([&](const ProjectsState &s) { return s.tagsFor(p.id()).size() == 2; }));
    EXPECT_FALSE(await(untouched.submit(QStringLiteral("Website"), QString())));
    ASSERT_TRUE(waitForQuietDatabase(*database)) << "what the save set off never reached the state";
    EXPECT_EQ(state().tagsFor(p.id()), QSet<QString>({"business", "side gig"}));
}

// There is no stored project to follow here, so the selection can change only through the catalog.
// Office becomes desk in first place, solo disappears, and own moves up behind desk.
TEST_F(ProjectEditorTest, NewProjectFollowsCatalogRenamesAndDeletions) {
    ProjectEditorNotifier editor(notifier.get(), QString());
    editor.toggleTag(QStringLiteral("office"));
    editor.toggleTag(QStringLiteral("solo"));
    editor.toggleTag(QStringLiteral("own"));
    const ProjectTag office = *std::ranges::find_if(state().tagCatalog, [](const ProjectTag &t) { return t.name() == "office"; });
    const ProjectTag solo = *std::ranges::find_if(state().tagCatalog, [](const ProjectTag &t) { return t.name() == "solo"; });
    await(service->renameTag(office, QStringLiteral("desk")));
    await(service->deleteTag(solo.id()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.tags() == QStringList({"desk", "own"}); }, kHangLimitMs))
        << editor.tags().join(',').toStdString();
}

TEST_F(ProjectEditorTest, EditingAProjectDeletedMeanwhileReportsASentence) {
    const Project p = createProject(QStringLiteral("Website"));
    // The project must be in the state when the editor opens, so that its deletion happens during
    // the edit.
    ASSERT_TRUE(waitProjects(1));
    ProjectEditorNotifier editor(notifier.get(), p.id());
    await(service->deleteProject(p.id()));
    EXPECT_EQ(await(editor.submit(QStringLiteral("Again"), QString())), ProjectsNotifier::kProjectGone);
    // The failed save must also end the saving state, or the editor would stay busy after showing
    // the message.
    EXPECT_FALSE(editor.saving());
}

} // namespace

/*
 * Clicks the phase and tag filter chips of the project page and checks two things against each
 * other: what the chips show and what pageTree->state() holds. A test loads the page, waits until
 * the chips it needs exist, clicks, and then waits for the filter state or a chip's property to
 * follow. The last two cases change the database before loading, to see the bars with no open
 * phase and with tags that fail to load.
 */
#include "task_sheet_fixture.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

// Chips change width as they are selected: each tap waits for the row to lay out again.
class TaskFilterBars : public TaskSheetFixture {
public:
    // The first wait lets an earlier change finish, so the click lands where the chip is now; the
    // second leaves the row at rest for the checks that follow.
    void press(const QString &name) {
        ui->settle(50);
        ui->click(name);
        ui->settle(50);
    }
};

TEST_F(TaskFilterBars, PhaseChipsFilterAndTapAgainClears) {
    ASSERT_TRUE(load());
    const QString inAlpha = seedTask(QStringLiteral("In alpha"), std::nullopt, QStringLiteral("alpha"));
    const QString loose = seedTask(QStringLiteral("Loose"));
    ASSERT_TRUE(ui->waitForItem("task-phase-filter-alpha"));
    EXPECT_EQ(prop("task-phase-filter-alpha", "label"), "Launch · Alpha");
    EXPECT_NE(item("task-phase-filter-beta"), nullptr);
    EXPECT_EQ(item("task-phase-filter-gamma"), nullptr) << "finished phases are not offered";
    EXPECT_EQ(prop("task-phase-filter-all", "selected"), "true");

    press("task-phase-filter-alpha");
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().phaseFilter == QStringLiteral("alpha"); }));
    EXPECT_EQ(prop("task-phase-filter-all", "selected"), "false");
    EXPECT_EQ(idsOf(pageTree->state().visible()), QStringList{inAlpha});

    // "No phase" while a phase is chosen: only the tasks without a phase remain.
    press("task-phase-filter-unfiled");
    // The click takes effect asynchronously, so the state is polled first; the plain checks below
    // hold only once it has changed.
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().unfiledOnly; }));
    EXPECT_FALSE(pageTree->state().phaseFilter.has_value());
    EXPECT_EQ(idsOf(pageTree->state().visible()), QStringList{loose});

    press("task-phase-filter-beta");
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().phaseFilter == QStringLiteral("beta"); }));
    // Choosing a phase drops the "no phase" choice, just as that choice dropped the phase above:
    // the two exclude each other in both directions.
    EXPECT_FALSE(pageTree->state().unfiledOnly);
    press("task-phase-filter-beta");
    ASSERT_TRUE(ui->waitFor([&] { return prop("task-phase-filter-all", "selected") == "true"; }));
    EXPECT_FALSE(pageTree->state().phaseFilter.has_value());
}

TEST_F(TaskFilterBars, WithoutOpenPhasesThePhaseBarTakesNoSpace) {
    // There is no WHERE, so every phase is finished, and this runs before load() so that the
    // page's first read already finds none open.
    exec(*db, QStringLiteral("UPDATE scope_phases SET finished_at = 1, status = 'finished'"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitForItem("task-tag-filter-all"));
    EXPECT_FALSE(item("task-phase-filter-bar")->isVisible());
    // An invisible item can keep its height, so the height is checked apart from the visibility.
    EXPECT_EQ(item("task-phase-filter-bar")->height(), 0);
    EXPECT_TRUE(item("task-tag-filter-new")->isVisible());
}

TEST_F(TaskFilterBars, TagChipsToggleAndAllClears) {
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tags.size() == 3; }));
    // The ids are not known beforehand, so they are taken from the state; the label check below
    // confirms that the first tag is "bug".
    const QString bug = pageTree->state().tags[0].id();
    const QString feature = pageTree->state().tags[1].id();
    ASSERT_TRUE(ui->waitForItem("task-tag-filter-" + bug));
    EXPECT_EQ(prop("task-tag-filter-" + bug, "label"), "bug");
    press("task-tag-filter-" + bug);
    ASSERT_TRUE(ui->waitFor([&] { return prop("task-tag-filter-" + bug, "selected") == "true"; }));
    ui->settle(50);
    press("task-tag-filter-" + feature);
    // Tags add up, unlike phases: the second tap joins the first tag instead of replacing it. Sets
    // compare without regard to order.
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tagFilter == QSet<QString>{bug, feature}; }));
    EXPECT_EQ(prop("task-tag-filter-all", "selected"), "false");
    press("task-tag-filter-all");
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tagFilter.isEmpty(); }));
    EXPECT_EQ(prop("task-tag-filter-all", "selected"), "true");
}

// Tags that cannot be read are no project without tags: the bar says so, and "Try again" brings
// the chips back once they can be read.
TEST_F(TaskFilterBars, TagsThatCannotBeReadSaySoAndTryAgainBringsTheChips) {
    // With the table renamed, a query that names it fails, while an emptied table would only give
    // an empty list. The rows survive for the renaming back.
    exec(*db, QStringLiteral("ALTER TABLE labels RENAME TO labels_gone"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] {
        QQuickItem *state = item("task-tag-filter-load");
        return state && state->findChild<QQuickItem *>(QStringLiteral("load-state-retry")) &&
               state->findChild<QQuickItem *>(QStringLiteral("load-state-retry"))->isVisible();
    }));
    EXPECT_FALSE(item("task-tag-filter-bar")->isVisible()) << "no chips stand for tags nobody could read";

    exec(*db, QStringLiteral("ALTER TABLE labels_gone RENAME TO labels"));
    ui->click(item("task-tag-filter-load")->findChild<QQuickItem *>(QStringLiteral("load-state-retry")));
    // The tags must have arrived before the next line takes tags[0].
    ASSERT_TRUE(ui->waitFor([&] { return !pageTree->state().tags.isEmpty(); }));
    ASSERT_TRUE(ui->waitForItem("task-tag-filter-" + pageTree->state().tags[0].id()));
    EXPECT_TRUE(item("task-tag-filter-bar")->isVisible());
}

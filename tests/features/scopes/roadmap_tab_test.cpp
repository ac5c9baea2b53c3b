#include "features/tasks/task_screen_fixture.h"

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

using RoadmapTabTest = TaskScreenFixture;

// The project page's "Scopes" tab holds the roadmap, and its header offers the reorder action
// only there and only for a project the user may change.
TEST_F(RoadmapTabTest, TheScopesTabShowsTheRoadmapAndItsReorderAction) {
    ASSERT_TRUE(load());
    EXPECT_EQ(item(QStringLiteral("scopes-view")), nullptr);
    EXPECT_FALSE(item(QStringLiteral("roadmap-reorder"))->isVisible());

    ui->root()->setProperty("selectedTab", 1);
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("scopes-empty")));
    EXPECT_TRUE(item(QStringLiteral("roadmap-reorder"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("project-show-done"))->isVisible());

    makeViewer();
    ASSERT_TRUE(ui->waitFor([&] { return !item(QStringLiteral("roadmap-reorder"))->isVisible(); }));
}

} // namespace
} // namespace tovrin::test

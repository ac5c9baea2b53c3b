/*
 * Seeds one roadmap, then opens it afresh for each width and theme and saves four images per pass,
 * 24 in all. The passes share one container and so one state holder, which is why each of them
 * closes its sheets and leaves reorder mode before the next begins.
 */
#include "roadmap_screen_fixture.h"

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

// Saves the roadmap, the phase editor and the task picker in light and dark at three widths
// for a person to look at; fails only when a screen does not come up.
class RoadmapScreenshotsTest : public RoadmapScreenTest {
public:
    // Gives one roadmap that shows many row states at once: a1 is released, a2 has one of its two
    // tasks done, b1 has no tasks, scope C has no phases, and t4 belongs to no phase.
    void seed() {
        version(QStringLiteral("v1"), QStringLiteral("1.0"), 4);
        version(QStringLiteral("v2"), QStringLiteral("1.1"));
        exec(*database, QStringLiteral("UPDATE versions SET released_at = ? WHERE id = 'v1'"), {db::toSql(at(1000))});
        scope(QStringLiteral("A"), 0, QStringLiteral("v2"));
        scope(QStringLiteral("B"), 1);
        scope(QStringLiteral("C"), 2);
        exec(*database, QStringLiteral("UPDATE project_scopes SET name = 'Launch with a name long enough to need an ellipsis at narrow widths' WHERE id = 'A'"));
        phase(QStringLiteral("a1"), QStringLiteral("A"), 0, QStringLiteral("v1"));
        phase(QStringLiteral("a2"), QStringLiteral("A"), 1);
        phase(QStringLiteral("a3"), QStringLiteral("A"), 2);
        phase(QStringLiteral("b1"), QStringLiteral("B"), 0);
        exec(*database, QStringLiteral("UPDATE scope_phases SET goal = 'Everything a first user needs to get going, and the guide that walks them through it' WHERE id = 'a2'"));
        // Against the fixed 15 June, a2 is due in five days and a3 is five days overdue.
        setDeadline(QStringLiteral("a2"), localDay(2026, 6, 20));
        setDeadline(QStringLiteral("a3"), localDay(2026, 6, 10));
        addTask(QStringLiteral("t1"), 1, QStringLiteral("Write the guide"), QStringLiteral("done"), QStringLiteral("a2"));
        addTask(QStringLiteral("t2"), 2, QStringLiteral("Record the walkthrough"), QStringLiteral("todo"), QStringLiteral("a2"));
        addTask(QStringLiteral("t3"), 3, QStringLiteral("Pick the icon set"), QStringLiteral("todo"), QStringLiteral("a1"));
        addTask(QStringLiteral("t4"), 4, QStringLiteral("Draft the launch post"), QStringLiteral("todo"), std::nullopt);
    }
};

TEST_F(RoadmapScreenshotsTest, RoadmapEditorAndPickerAtThreeWidthsInBothThemes) {
    seed();
    for (const int width : {400, 720, 1200}) {
        for (const bool dark : {false, true}) {
            // Keeps the passes from overwriting each other's images, for example "-400-dark".
            const QString suffix = QStringLiteral("-%1-%2").arg(width).arg(dark ? "dark" : "light");
            ASSERT_TRUE(load({width, 900}, dark));
            ASSERT_TRUE(ui->waitForItem(QStringLiteral("phase-row-a3")));
            ui->settle(500);
            ui->saveScreenshot(QStringLiteral("roadmap") + suffix);

            ASSERT_TRUE(click(QStringLiteral("phase-row-a2")));
            ASSERT_TRUE(sheetOpens(QStringLiteral("scope-editor-sheet")));
            // Opens the calendar, so the editor's image includes it.
            ASSERT_TRUE(click(QStringLiteral("phase-deadline-button")));
            ui->settle(200);
            ui->saveScreenshot(QStringLiteral("roadmap-phase-editor") + suffix);
            ASSERT_TRUE(click(QStringLiteral("sheet-close")));
            // Both sheets name their close button "sheet-close", so the first has to be gone
            // before the second one's button is looked up.
            ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("scope-editor-sheet")) == nullptr; }));

            ASSERT_TRUE(click(QStringLiteral("phase-add-tasks-a2")));
            ASSERT_TRUE(sheetOpens(QStringLiteral("phase-task-picker")));
            ui->saveScreenshot(QStringLiteral("roadmap-picker") + suffix);
            ASSERT_TRUE(click(QStringLiteral("sheet-close")));
            ASSERT_TRUE(ui->waitFor([&] { return item(QStringLiteral("phase-task-picker")) == nullptr; }));

            // Reorder mode is entered through the state holder because this page is loaded without
            // the project header that offers the action.
            notifier->startPhaseReordering();
            ASSERT_TRUE(ui->waitForItem(QStringLiteral("reorder-phase-b1")));
            ui->settle(300);
            ui->saveScreenshot(QStringLiteral("roadmap-reorder") + suffix);
            // The mode lives in the state holder, which outlives the page, so left on it would
            // carry over into the next pass.
            notifier->finishReordering();
        }
    }
}

} // namespace
} // namespace tovrin::test

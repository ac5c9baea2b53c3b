/*
 * Walks six rounds, three widths times two themes, through the same sequence: load the page, open
 * the task's sheet, step from the day picker to the time picker, then swap the harness for a fresh
 * one that shows the settings page. The assertions only check that each screen is there; the
 * pictures are saved and not compared with anything. Every saved name ends in width and theme, so
 * no round overwrites another's pictures.
 */
#include "task_sheet_fixture.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

// Light and dark at a phone, a small and a wide window: the page with its filter bars, the task
// sheet with a reminder and a phase, and the settings page; each saved for a look.
using TaskSheetsScreenshots = TaskSheetFixture;

TEST_F(TaskSheetsScreenshots, PageSheetAndSettingsAtThreeWidths) {
    for (const int width : {400, 720, 1200})
        for (const bool dark : {false, true}) {
            const QString suffix = QStringLiteral("-%1-%2").arg(width).arg(dark ? "dark" : "light");
            ASSERT_TRUE(load({width, 820}, dark));
            // Static so that the id outlives one round; the task is seeded again only when the
            // tree just loaded does not hold it.
            static QString id;
            if (id.isEmpty() || !pageTree->contains(id)) {
                id = seedTask(QStringLiteral("Write the launch post"), std::nullopt, QStringLiteral("alpha"));
                await(service->setNotes(id, QStringLiteral("Draft in the shared doc.\nLink the changelog.")));
                await(service->setReminder(id, QDateTime(QDate(2026, 6, 11), QTime(9, 0))));
            }
            // The filter bar shows the tags, so the first picture waits until all three are
            // listed.
            ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tags.size() == 3; }));
            ui->settle(300);
            ui->saveScreenshot("task-page" + suffix);
            ASSERT_TRUE(openSheet(id));
            ui->saveScreenshot("task-sheet" + suffix);
            tap("task-reminder-pick");
            ASSERT_TRUE(ui->waitForItem("task-reminder-date-picker"));
            ui->settle(400);
            ui->saveScreenshot("task-reminder-day" + suffix);
            ui->click("date-picker-day-12");
            ASSERT_TRUE(ui->waitFor([&] { return shown("task-reminder-time-picker"); }));
            ui->settle(200);
            ui->saveScreenshot("task-reminder-time" + suffix);

            // A new harness brings a new engine, so the container has to be installed in it before
            // the screen loads.
            ui = std::make_unique<QmlHarness>();
            installContainer(ui->engine(), &ui->engine(), *container);
            ASSERT_NE(ui->load(QUrl("qrc:/Tovrin/Tasks/qml/ProjectSettingsScreen.qml"),
                               {{"projectId", "p1"}, {"router", QVariant::fromValue(router.get())}}, {width, 820}),
                      nullptr);
            ui->setDarkTheme(dark);
            ASSERT_TRUE(ui->waitForItem("project-settings-park"));
            ui->settle(300);
            ui->saveScreenshot("project-settings" + suffix);
        }
}

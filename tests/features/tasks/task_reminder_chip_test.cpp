/*
 * Follows the reminder chips of task rows while reminders are set, cleared, completed, reopened
 * and passed, and saves pictures of the page at several widths. Two times are in play: now is the
 * wall time that the chips compare reminders with, and clock drives the page's timers. Moving now
 * alone changes nothing on screen; clock must also advance far enough for the chips to read the
 * time again.
 */
#include "task_sheet_fixture.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

// The rows' reminder chips on the project page; "now" is 18:30 on Wed 10 June 2026 in New York
// and moves only when the test moves it.
class TaskReminderChip : public TaskSheetFixture {
public:
    // The date is fixed to the day on which the tests start, so today(18, 45) lies fifteen minutes
    // ahead and today(9, 0) has passed.
    QDateTime today(int hour, int minute) const { return QDateTime(QDate(2026, 6, 10), QTime(hour, minute)); }
    // Creates a top-level task in phase alpha and returns its id, from which the chip's item name
    // is built. Without a time, no reminder is written at all.
    QString withReminder(const QString &title, std::optional<QDateTime> at) {
        const QString id = await(service->create(std::nullopt, "p1", QStringLiteral("alpha"), title))->id();
        if (at)
            await(service->setReminder(id, *at));
        return id;
    }
    QQuickItem *chip(const QString &taskId) const { return item("task-reminder-" + taskId); }
    // A chip that does not exist and one that is hidden both count as not shown, so this can be
    // polled before the row is there.
    bool chipShown(const QString &taskId) const { return chip(taskId) && chip(taskId)->isVisible(); }
    QString label(const QString &taskId) const { return prop("task-reminder-" + taskId, "label"); }
    bool muted(const QString &taskId) const {
        return QQmlProperty::read(chip(taskId), "muted").toBool();
    }
};

TEST_F(TaskReminderChip, UpcomingPassedDoneAndNoneThenSetClearedAndPassingWhileOpen) {
    const QString upcoming = withReminder(QStringLiteral("Upcoming"), today(18, 45));
    const QString passed = withReminder(QStringLiteral("Passed"), today(9, 0));
    const QString done = withReminder(QStringLiteral("Done"), today(20, 0));
    // The reminder at 20:00 is still ahead, so it is being done, and not the time, that hides this
    // chip.
    await(service->toggleDone(done, std::nullopt));
    const QString none = withReminder(QStringLiteral("None"), std::nullopt);
    ASSERT_TRUE(load({400, 760}));
    // Done tasks have to be listed, or the missing chip of the done task would only mean that its
    // row is missing.
    pageTree->toggleShowDone();
    ASSERT_TRUE(ui->waitFor([&] { return rowOf(upcoming) && rowOf(passed) && rowOf(done) && rowOf(none); }));

    struct Case {
        const char *what;
        QString taskId;
        bool shown;
        QString label;
        bool muted;
    };
    for (const Case &c : {Case{"upcoming", upcoming, true, "Today at 6:45" + nbsp + "PM", false},
                          Case{"passed", passed, true, "Today at 9:00" + nbsp + "AM", true},
                          Case{"done", done, false, {}, false}, Case{"none", none, false, {}, false}}) {
        EXPECT_EQ(chipShown(c.taskId), c.shown) << c.what;
        if (!c.shown)
            continue;
        EXPECT_EQ(label(c.taskId), c.label) << c.what;
        EXPECT_EQ(muted(c.taskId), c.muted) << c.what;
    }
    // The two colours are compared with each other and not with fixed values, so the check does
    // not depend on the theme's exact colours.
    EXPECT_NE(QQmlProperty::read(chip(upcoming), "tint").value<QColor>(),
              QQmlProperty::read(chip(passed), "tint").value<QColor>())
        << "a passed reminder is drawn in the muted colour";
    EXPECT_GT(chip(upcoming)->width(), 0);
    // The chip's right edge is mapped to scene coordinates, to be held against the window width of
    // 400 given to load().
    EXPECT_LE(chip(upcoming)->mapToScene(QPointF(chip(upcoming)->width(), 0)).x(), 400)
        << "the chip fits the narrow window";

    await(service->setReminder(none, QDateTime(QDate(2026, 6, 11), QTime(9, 0))));
    ASSERT_TRUE(ui->waitFor([&] { return chipShown(none); })) << "set while open";
    EXPECT_EQ(label(none), "Tomorrow at 9:00" + nbsp + "AM");
    await(service->setReminder(passed, std::nullopt));
    ASSERT_TRUE(ui->waitFor([&] { return !chipShown(passed); })) << "cleared while open";
    pageTree->toggleDone(upcoming);
    ASSERT_TRUE(ui->waitFor([&] { return !chipShown(upcoming); })) << "completed while open";
    pageTree->toggleDone(upcoming);
    ASSERT_TRUE(ui->waitFor([&] { return chipShown(upcoming); })) << "reopened";

    // The chips read the clock every 30 seconds, not at every frame.
    now = today(18, 50);
    // The reminder of 18:45 has passed at 18:50, but 29 seconds do not reach the next reading; the
    // one second after that completes the 30.
    clock.advance(29'000);
    ui->settle(20);
    EXPECT_FALSE(muted(upcoming)) << "not read again yet";
    clock.advance(1'000);
    ASSERT_TRUE(ui->waitFor([&] { return muted(upcoming); })) << "passed while open";
    EXPECT_EQ(label(upcoming), "Today at 6:45" + nbsp + "PM");
    // At 00:05 on 11 June the reminder of 10 June turns from "Today" to "Yesterday", and the one
    // for 11 June from "Tomorrow" to "Today".
    now = QDateTime(QDate(2026, 6, 11), QTime(0, 5));
    clock.advance(30'000);
    ASSERT_TRUE(ui->waitFor([&] { return label(upcoming) == "Yesterday at 6:45" + nbsp + "PM"; })) << "past midnight";
    EXPECT_EQ(label(none), "Today at 9:00" + nbsp + "AM");
}

TEST_F(TaskReminderChip, ScreenshotsOfThePageWithChips) {
    const QString plan = withReminder(QStringLiteral("Plan the launch checklist"), today(18, 45));
    await(service->create(plan, "p1", QStringLiteral("alpha"), QStringLiteral("Draft release notes for the beta")));
    withReminder(QStringLiteral("Call the print shop about the posters"), today(9, 0));
    withReminder(QStringLiteral("Send the invoice"), QDateTime(QDate(2026, 6, 15), QTime(10, 30)));
    await(service->create(std::nullopt, "p1", std::nullopt,
                          QStringLiteral("A long title that wraps over more than one line when the window is narrow")));
    // 719 and 720 are one pixel apart, so a layout that switches at 720 shows both its forms.
    for (const int width : {400, 719, 720, 1200}) {
        for (const bool dark : {false, true}) {
            // Each load builds a new page on the same database, so the tasks are created once,
            // before the loops.
            ASSERT_TRUE(load({width, 760}, dark));
            ASSERT_TRUE(ui->waitFor([&] { return chipShown(plan); }));
            ui->settle(300);
            ui->saveScreenshot(QStringLiteral("project-detail-reminders-%1-%2").arg(width).arg(dark ? "dark" : "light"));
        }
    }
}

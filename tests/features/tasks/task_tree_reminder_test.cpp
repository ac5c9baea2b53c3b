/*
 * Checks what setting a task reminder reports, stores and asks, over combinations of project role,
 * notification answer and given or cleared time. Each case opens a fresh tree whose permission
 * callback gives a fixed answer, then compares the outcome, the number of questions and the
 * remind_at column.
 */
#include "task_tree_fixture.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The tree with a reminder side that answers as told and counts the questions.
class TaskTreeReminders : public TaskTreeFixture {
public:
    TaskTreeNotifier &openWith(bool granted) {
        tree = std::make_unique<TaskTreeNotifier>(
            QStringLiteral("p1"),
            TaskTreeNotifier::Dependencies{service, std::make_shared<TaskViewPreferencesService>(preferences), writeBlock,
                                           std::make_shared<LocalOnlyActorName>(),
                                           std::make_shared<SqlRoadmapPhaseSource>(db),
                                           [this, granted]() -> QCoro::Task<bool> {
                                               // Counted before answering, so a denial counts as a
                                               // question too.
                                               ++asked;
                                               co_return granted;
                                           }});
        // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value; a
        // timeout is recorded but the test runs on.
        EXPECT_TRUE(spinUntil([&] { return tree->loaded() && !tree->busy(); }));
        return *tree;
    }
    std::optional<QDateTime> stored(const QString &id) {
        return db::dateTimeFromSql(scalar(*db, QStringLiteral("SELECT remind_at FROM tasks WHERE id = ?"), {id}));
    }
    int asked = 0;
};

const QDateTime kNineTomorrow(QDate(2026, 6, 11), QTime(9, 0));

} // namespace

TEST_F(TaskTreeReminders, OutcomesFollowTheWriteBlockAndTheNotificationAnswer) {
    struct Case {
        bool viewer;
        bool granted;
        std::optional<QDateTime> time;
        ReminderOutcome outcome;
        int asked;
        bool stored;
    };
    // In the second row the denied permission changes only the outcome: one question is asked and
    // the time is still stored.
    const Case cases[] = {
        {false, true, kNineTomorrow, ReminderOutcome::saved, 1, true},
        {false, false, kNineTomorrow, ReminderOutcome::savedWithoutNotifications, 1, true},
        {false, true, std::nullopt, ReminderOutcome::saved, 0, false},
        {true, true, kNineTomorrow, ReminderOutcome::refused, 0, false},
    };
    // One tree per case; the viewer case comes last, as the role stays.
    for (const Case &c : cases) {
        openWith(c.granted);
        const Task task = add(QStringLiteral("Remind me"));
        // Only after the task was added, so the block meets the reminder alone.
        if (c.viewer)
            makeViewer();
        // The counter belongs to the fixture and would otherwise carry over from the previous
        // case.
        asked = 0;
        EXPECT_EQ(await(tree->setReminder(task.id(), c.time)), c.outcome);
        EXPECT_EQ(asked, c.asked) << "cleared reminders ask nothing";
        EXPECT_EQ(stored(task.id()).has_value(), c.stored);
        if (c.viewer) {
            EXPECT_EQ(error(), ProjectWriteBlock::kToast);
        }
        // Otherwise openWith would construct the next tree while this one is still alive.
        tree.reset();
    }
}

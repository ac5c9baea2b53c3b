#include "support/log_capture.h"
#include "task_screen_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <functional>

using namespace tovrin;
using namespace tovrin::test;

namespace {

using TaskColumnLifetime = TaskScreenFixture;

// Runs its action for an event posted ahead of everything queued at normal priority: before the
// calls the screen queued in this turn.
class AheadOfQueued : public QObject {
public:
    explicit AheadOfQueued(std::function<void()> action) : m_action(std::move(action)) {}
    void post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority); }
    bool event(QEvent *event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        m_action();
        return true;
    }

private:
    std::function<void()> m_action;
};

} // namespace

// The task list restores its scroll position, and scrolls to a task just added, a moment after
// the list changes. A column gone before that moment (its page closed, its tab left) takes
// those calls with it: the engine reports no error.
TEST_F(TaskColumnLifetime, AColumnGoneBeforeItsDelayedScrollLeavesNoQmlError) {
    seed(60);
    struct Case {
        const char *name;
        // Leaves the column with its delayed call queued; returns whether it did.
        std::function<bool(QObject *screen)> leave;
    };
    const auto reopenTasksTab = [](QObject *screen) {
        // A new column restores the offset saved for the project.
        screen->setProperty("selectedTab", 1);
        screen->setProperty("selectedTab", 0);
    };
    const QList<Case> cases{
        {"restore, then the page is closed",
         [&](QObject *screen) {
             reopenTasksTab(screen);
             delete ui->root();
             return true;
         }},
        {"restore, then the tab is left",
         [&](QObject *screen) {
             reopenTasksTab(screen);
             screen->setProperty("selectedTab", 1);
             return true;
         }},
        {"scroll to a new task, then the page is closed",
         [&](QObject *) {
             // Closed once the list has learned of the task and queued its scroll, before
             // that runs.
             const int before = pageTree->rows()->rowCount();
             AheadOfQueued close([&] { delete ui->root(); });
             bool posted = false;
             QObject::connect(pageTree, &TaskTreeNotifier::stateChanged, &close, [&] {
                 if (!posted && pageTree->rows()->rowCount() > before) {
                     posted = true;
                     close.post();
                 }
             });
             ui->click("task-quick-add-field");
             ui->typeText(QStringLiteral("The newest"));
             ui->pressKey(Qt::Key_Return);
             return ui->waitFor([&] { return !ui->root(); });
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load({900, 600}));
        ASSERT_TRUE(ui->waitFor([&] { return QQmlProperty::read(list(), "count").toInt() >= 60; }));
        QObject *screen = ui->findObject(QStringLiteral("project-detail-screen"));
        ASSERT_TRUE(screen);
        QPointer<QQuickItem> column = list()->parentItem();
        QmlWarnings warnings(ui->engine());

        ASSERT_TRUE(c.leave(screen));
        // Delayed calls run in the order they were queued: once this one has run, so has the
        // column's, and the column itself is deleted.
        bool after = false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { after = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(ui->waitFor([&] { return after && !column; }));
        EXPECT_EQ(warnings.lines, QStringList());
    }
}

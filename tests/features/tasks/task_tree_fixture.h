/*
 * Puts a task tree notifier for project p1 on top of the database, repository and service of the
 * store fixture, with view preferences held in memory. SetUp builds the collaborators but not the
 * tree; a test calls open() when its roles, stored preferences or tags are as the first load
 * should find them. Changes then travel through the service to the database and come back to the
 * tree later, so tests wait with spinUntil or settle() before they read the state.
 */
#pragma once

#include "features/projects/project_write_block.h"
#include "features/tasks/presentation/task_tree_notifier.h"
#include "support/coro.h"
#include "support/database_quiet.h"
#include "task_store_fixture.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <functional>
#include <memory>

namespace tovrin::test {

// The view preferences kept in memory, counting saves.
class MemoryTaskViewPreferences final : public TaskViewPreferencesRepository {
public:
    // A project with nothing stored gets default-constructed preferences.
    TaskViewPreferences load(const QString &projectId) const override { return stored.value(projectId); }
    QCoro::Task<void> save(QString projectId, TaskViewPreferences preferences) override {
        ++saves;
        stored.insert(projectId, preferences);
        co_return;
    }
    QHash<QString, TaskViewPreferences> stored;
    int saves = 0;
};

// The condition is checked before the clock, so one that already holds returns true without
// processing any events.
inline bool spinUntil(const std::function<bool()> &condition, int timeoutMs = kHangLimitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(2);
    }
    return true;
}

// A task tree of project p1 on a real database, with the model under QAbstractItemModelTester.
class TaskTreeFixture : public TaskStoreFixture {
public:
    void SetUp() override {
        TaskStoreFixture::SetUp();
        roles = std::make_shared<ProjectRolesSnapshot>();
        writeBlock = std::make_shared<ProjectWriteBlock>(QStringLiteral("p1"), roles);
        preferences = std::make_shared<MemoryTaskViewPreferences>();
    }

    // Hides the database fixture's open(), which the base SetUp still calls. The wait covers
    // loading and running operations only; a test that needs the starter tags waits for them
    // itself.
    TaskTreeNotifier &open() {
        tree = std::make_unique<TaskTreeNotifier>(
            QStringLiteral("p1"),
            TaskTreeNotifier::Dependencies{service, std::make_shared<TaskViewPreferencesService>(preferences), writeBlock,
                                           std::make_shared<LocalOnlyActorName>(),
                                           std::make_shared<SqlRoadmapPhaseSource>(db)});
        tester = std::make_unique<QAbstractItemModelTester>(tree->rows(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        EXPECT_TRUE(spinUntil([&] { return tree->loaded() && !tree->busy(); }));
        return *tree;
    }

    // Waits for the operations to end and their changes to come back.
    void settle() {
        // Changes coming back from the database can start new operations, so the busy check is
        // repeated after the database has gone quiet.
        EXPECT_TRUE(spinUntil([&] { return !tree->busy(); }, kHangLimitMs));
        EXPECT_TRUE(waitForQuietDatabase(*db));
        EXPECT_TRUE(spinUntil([&] { return !tree->busy(); }, kHangLimitMs));
    }

    void makeViewer() { roles->setRoles(ProjectRoles{{QStringLiteral("p1"), ProjectRole::viewer}}); }

    QString error() const { return tree->state().error.value_or(QString()); }
    QStringList rowIds() const {
        QStringList ids;
        for (const KeyedListModel::Row &row : tree->rows()->rows())
            ids.append(row.key);
        return ids;
    }
    QStringList visibleIds() const { return idsOf(tree->state().visible()); }
    qint64 taskCount() { return count(*db, QStringLiteral("SELECT COUNT(*) FROM tasks")); }

    // Adds a task through the tree and returns it once it is listed.
    Task add(const QString &title, const QString &parentId = {}) {
        const qsizetype before = tree->state().tasks.size();
        tree->addTask(title, parentId);
        EXPECT_TRUE(spinUntil([&] { return tree->state().tasks.size() > before && !tree->busy(); }));
        // Takes the first task with this title in display order, so titles should be unique within
        // a test.
        for (const Task &t : tree->state().tasks)
            if (t.title() == title.trimmed())
                return t;
        ADD_FAILURE() << "no task " << title.toStdString();
        return {};
    }

    std::shared_ptr<ProjectRolesSnapshot> roles;
    std::shared_ptr<ProjectWriteBlock> writeBlock;
    std::shared_ptr<MemoryTaskViewPreferences> preferences;
    std::unique_ptr<TaskTreeNotifier> tree;
    // Declared after the tree so that it is destroyed first, while the model it watches still
    // exists.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace tovrin::test

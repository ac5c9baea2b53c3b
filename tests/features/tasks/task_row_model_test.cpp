/*
 * Checks that TaskRowModel gets from one list of rows to the next by small changes that a view can
 * follow, and ends up equal to the new list. RandomTree keeps task fields, applies one random edit
 * at a time and rebuilds a TaskTreeState from them; TaskTreeNotifier::rowsOf() turns that state
 * into rows, and apply() hands them to the model. After each edit the rows, the ids and a sample
 * of persistent indexes are compared. A second test counts the signals for a few changes made by
 * hand.
 */
#include "features/tasks/domain/task_usecases.h"
#include "features/tasks/presentation/task_row_model.h"
#include "features/tasks/presentation/task_tree_notifier.h"
#include "task_fixtures.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QRandomGenerator>
#include <QSignalSpy>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// A random tree that random edits change the way sync and the user do: adds, deletes with the
// subtree, moves of subtrees, sibling reorders, renames, done toggles, and the view's filters.
class RandomTree {
public:
    // The status and tags are set by hand, since no notifier fills the state here. rebuild() comes
    // last because the task list is derived from the fields added before.
    explicit RandomTree(quint32 seed) : m_random(seed) {
        for (int i = 0; i < 300; ++i)
            addTask();
        m_state.status = ViewStatus::ready;
        m_state.tags = {TaskTag({.id = "t1", .name = "one"}), TaskTag({.id = "t2", .name = "two"})};
        rebuild();
    }

    const TaskTreeState &state() const { return m_state; }

    // Some edits change the stored fields and others only the view's state, such as collapsed
    // tasks or filters. rebuild() follows in either case, so state() matches the fields
    // afterwards.
    void edit() {
        const int kind = int(m_random.bounded(11));
        const QString id = randomId();
        switch (kind) {
        case 0: addTask(); break;
        case 1: removeSubtree(id); break;
        // One time in three the task goes to the top level; otherwise it goes under a random task,
        // which move() may refuse.
        case 2: move(id, m_random.bounded(3) == 0 ? QString() : randomId()); break;
        // The upper bound is exclusive, giving -5 to 39. New tasks get 0 to 39, so a reordered
        // task can come before them or tie with one.
        case 3: m_fields[id].sortOrder = m_random.bounded(-5, 40); break;
        case 4: m_fields[id].title = QStringLiteral("Renamed %1").arg(m_random.generate()); break;
        case 5:
            m_fields[id].status = m_fields[id].status == TaskStatus::done ? TaskStatus::todo : TaskStatus::done;
            break;
        case 6: toggle(m_state.collapsedTaskIds, id); break;
        case 7: toggle(m_state.leavingTaskIds, id); break;
        case 8: m_state.showDone = !m_state.showDone; break;
        case 9: toggle(m_state.tagFilter, m_random.bounded(2) ? QStringLiteral("t1") : QStringLiteral("t2")); break;
        case 10: toggle(m_state.tagIdsByTask[id], m_random.bounded(2) ? QStringLiteral("t1") : QStringLiteral("t2")); break;
        }
        rebuild();
    }

private:
    template <class T>
    static void toggle(QSet<T> &set, const T &value) {
        // remove() returns false if the value was not in the set, and then it is added.
        if (!set.remove(value))
            set.insert(value);
    }

    QString randomId() {
        const QStringList ids = m_fields.keys();
        return ids.isEmpty() ? QString() : ids.at(qsizetype(m_random.bounded(qsizetype(ids.size()))));
    }

    // Three times in four a parent is tried, but one at depth 5 is not taken and the task stays at
    // the top level. Numbers are not reused, so marks left in the state for a deleted task cannot
    // apply to a new one.
    void addTask() {
        const QString id = QStringLiteral("t%1").arg(m_next++);
        Task::Fields f = task(id).fields();
        f.sortOrder = m_random.bounded(40);
        if (!m_fields.isEmpty() && m_random.bounded(4) != 0) {
            const QString parent = randomId();
            if (depthOf(parent) < 5)
                f.parentId = parent;
        }
        m_fields.insert(id, f);
    }

    // Counts the steps up the parent links, so the links must not form a cycle. An id that is not
    // stored yields default fields without a parent, which ends the walk.
    qint64 depthOf(const QString &id) const {
        qint64 depth = 0;
        for (auto p = m_fields.value(id).parentId; p; p = m_fields.value(*p).parentId)
            ++depth;
        return depth;
    }
    // A task counts as inside itself. move() relies on this to refuse a task as its own parent.
    bool isInside(const QString &id, const QString &ancestor) const {
        for (std::optional<QString> p = id; p; p = m_fields.value(*p).parentId)
            if (*p == ancestor)
                return true;
        return false;
    }
    // Gives the number of levels below the task, 0 for a leaf.
    qint64 height(const QString &id) const {
        qint64 h = 0;
        for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
            if (it.key() != id && isInside(it.key(), id))
                h = std::max(h, depthOf(it.key()) - depthOf(id));
        return h;
    }

    void removeSubtree(const QString &id) {
        for (const QString &other : m_fields.keys())
            if (isInside(other, id))
                m_fields.remove(other);
    }

    // Refuses a parent inside the moved task, since that cycle would make the walks up the parents
    // endless, and a result deeper than 5. For example, a parent at depth 3 and a subtree of
    // height 2 give 3 + 1 + 2 = 6 and are refused; height 1 gives 5 and is allowed.
    void move(const QString &id, const QString &parent) {
        if (id.isEmpty() || (!parent.isEmpty() && (isInside(parent, id) || depthOf(parent) + 1 + height(id) > 5)))
            return;
        m_fields[id].parentId = parent.isEmpty() ? std::nullopt : std::optional<QString>(parent);
    }

    // Edits change only parentId, so path and depth are worked out afresh here. For "c" under "b"
    // under "a" the chain is a, b, which gives the path "/a/b/" and depth 2.
    void rebuild() {
        QList<Task> tasks;
        for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
            QString path = QStringLiteral("/");
            QStringList chain;
            for (auto p = it->parentId; p; p = m_fields.value(*p).parentId)
                chain.prepend(*p);
            for (const QString &ancestor : chain)
                path += ancestor + u'/';
            it->path = path;
            it->depth = chain.size();
            tasks.append(Task(*it));
        }
        // The hash yields the tasks in no useful order; flattenForDisplay() puts them in the order
        // of display.
        m_state.tasks = TaskUsecases::flattenForDisplay(tasks);
    }

    QRandomGenerator m_random;
    QHash<QString, Task::Fields> m_fields;
    TaskTreeState m_state;
    int m_next = 0;
};

// Reads the ids through data() as a view does, so the roles are checked as well as shownRows().
QStringList modelIds(const TaskRowModel &model) {
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.data(model.index(row), TaskRowModel::TaskIdRole).toString());
    return ids;
}

} // namespace

TEST(TaskRowModel, RandomEditsKeepTheRowsEqualToTheVisibleListByMinimalChanges) {
    for (const quint32 seed : {1u, 7u, 42u}) {
        RandomTree tree(seed);
        TaskRowModel model;
        // Attached while the model is still empty, so that it watches the first filling too; in
        // Fatal mode an inconsistent change ends the run at once.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
        model.apply(TaskTreeNotifier::rowsOf(tree.state()));
        for (int round = 0; round < 300; ++round) {
            // Each listed row's index must follow its task through the change.
            QHash<QString, QPersistentModelIndex> followed;
            // Rows 0, 7, 14 and so on are followed, a sample from the whole list.
            for (int row = 0; row < model.rowCount(); row += 7)
                followed.insert(model.keyAt(row), QPersistentModelIndex(model.index(row)));
            tree.edit();
            const QList<TaskRowData> expected = TaskTreeNotifier::rowsOf(tree.state());
            model.apply(expected);
            ASSERT_EQ(model.shownRows(), expected) << "seed " << seed << " round " << round;
            ASSERT_EQ(modelIds(model), idsOf(tree.state().visible()));
            for (auto it = followed.cbegin(); it != followed.cend(); ++it) {
                // A task still listed must be where its index now points. Removing and inserting a
                // row again would invalidate the index, so a move has to be a real move.
                if (model.indexOf(it.key()) >= 0)
                    ASSERT_EQ(it->data(TaskRowModel::TaskIdRole).toString(), it.key()) << "round " << round;
                else
                    ASSERT_FALSE(it->isValid());
            }
        }
        // Counted over the whole run, the first filling included: a reset or a layout change would
        // pass the list checks but is not a minimal change.
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(layouts.count(), 0);
    }
}

TEST(TaskRowModel, OneMovedRowIsOneMove) {
    TaskRowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<TaskRowData> rows;
    for (int i = 0; i < 6; ++i)
        rows.append(TaskRowData{.id = QString::number(i)});
    model.apply(rows);
    // The spies start after the first apply(), so the six rows inserted by it are not counted.
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // 0 1 2 3 4 5 becomes 1 2 3 4 5 0. Five rows shift by one place, yet only the one that jumped
    // may be reported.
    rows.move(0, 5);
    model.apply(rows);
    EXPECT_EQ(moves.count(), 1);
    // The 5 goes from place 4 to place 1, giving 1 5 2 3 4 0. The spy keeps counting, hence 2 in
    // total.
    rows.move(4, 1);
    model.apply(rows);
    EXPECT_EQ(moves.count(), 2);
    EXPECT_EQ(inserts.count() + removes.count() + changes.count(), 0);

    rows[2].title = QStringLiteral("Renamed");
    model.apply(rows);
    ASSERT_EQ(changes.count(), 1);
    // The first argument of dataChanged is the top left index, which must name the renamed row.
    EXPECT_EQ(changes.first().at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(model.shownRows(), rows);
}

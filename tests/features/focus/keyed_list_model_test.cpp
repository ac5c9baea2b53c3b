/*
 * Checks that a keyed list model turns a whole new list of rows into the smallest useful set of
 * view signals instead of a reset. Each test delivers rows through setRows, records the signals in
 * order and compares them with the expected log, then checks the final keys and values. A Qt model
 * tester stays attached throughout, so a signal that doesn't match the model's real state ends the
 * run at once.
 */
#include "features/focus/presentation/keyed_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <utility>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// The value is derived from the key, so a value that ends up on the wrong row after a move or
// insertion can be detected.
QList<KeyedListModel::Row> keyedListRows(const QStringList &keys, const QString &suffix = {}) {
    QList<KeyedListModel::Row> out;
    for (const QString &k : keys)
        out.append({k, {k + suffix}});
    return out;
}

QStringList keyedListKeys(const KeyedListModel &model) {
    QStringList keys;
    for (const KeyedListModel::Row &r : model.rows())
        keys.append(r.key);
    return keys;
}

// Every row signal of a delivery: "+first-last" inserted, "-first-last" removed, "m" moved.
class KeyedListModelSignals {
public:
    // The model is the context object of each connection, and the lambdas write to this object's
    // log, so the recorder must outlive any delivery made to the model. Resets are logged too, so
    // an unexpected one fails the comparison.
    explicit KeyedListModelSignals(KeyedListModel &model) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this](const QModelIndex &, int first, int last) { log << QStringLiteral("+%1-%2").arg(first).arg(last); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this](const QModelIndex &, int first, int last) { log << QStringLiteral("-%1-%2").arg(first).arg(last); });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model, [this] { log << QStringLiteral("m"); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model, [this] { log << QStringLiteral("c"); });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { log << QStringLiteral("reset"); });
    }
    // Empties the log as it returns it, so the next call covers only what came after this one.
    QStringList take() { return std::exchange(log, {}); }

private:
    QStringList log;
};

// A delivery into an empty list, and each run of new neighbours, is one insertion; the rest
// still reaches the view as moves, removals and changes of single rows.
TEST(KeyedListModelBulk, NewRowsArriveAsOneInsertionPerRun) {
    // Expected entries are in emission order, and their indexes refer to the list at that moment.
    // For "a run and a move", the move first turns a, b into b, a; then n1 and n2 go in at 1 to 2,
    // giving b, n1, n2, a. In the removal case b and c leave as rows 1 to 2 before n enters at 1.
    const struct {
        const char *what;
        QStringList before;
        QStringList after;
        QStringList expected;
    } cases[] = {
        {"first delivery", {}, {"a", "b", "c", "d"}, {"+0-3"}},
        {"after everything left", {"x", "y"}, {"a", "b", "c"}, {"-0-1", "+0-2"}},
        {"a run at the end", {"a", "b"}, {"a", "b", "c", "d", "e"}, {"+2-4"}},
        {"a run at the top", {"c"}, {"a", "b", "c"}, {"+0-1"}},
        {"two runs around a kept row", {"c"}, {"a", "b", "c", "d", "e"}, {"+0-1", "+3-4"}},
        {"a run and a move", {"a", "b"}, {"b", "n1", "n2", "a"}, {"m", "+1-2"}},
        {"removals, an insertion and nothing else", {"a", "b", "c", "d"}, {"a", "n", "d"}, {"-1-2", "+1-1"}},
        {"duplicates keep the first", {}, {"a", "b", "a"}, {"+0-1"}},
        {"nothing to do", {"a", "b"}, {"a", "b"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        KeyedListModel model({QByteArrayLiteral("value")});
        // Attached while the model is still empty, so the tester follows the first delivery as
        // well.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(keyedListRows(c.before));
        // Created after the starting rows are in place, so only the second delivery is logged.
        KeyedListModelSignals seen(model);
        model.setRows(keyedListRows(c.after));
        // Rebuilds the expected keys by keeping first occurrences: a, b, a becomes a, b.
        QStringList unique;
        for (const QString &k : c.after)
            if (!unique.contains(k))
                unique.append(k);
        EXPECT_EQ(keyedListKeys(model), unique);
        EXPECT_EQ(seen.take(), c.expected);
        // Reads through the role interface a view uses, proving that the values travelled with
        // their keys.
        for (int i = 0; i < model.count(); ++i)
            EXPECT_EQ(model.data(model.index(i), Qt::UserRole).toString(), unique[i]);
    }
}

TEST(KeyedListModelBulk, ALargeFirstDeliveryThenOneChangedRow) {
    KeyedListModel model({QByteArrayLiteral("value")});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Spied on from before the first delivery, to show that 5000 rows announce the new count once
    // rather than once per row.
    QSignalSpy counts(&model, &KeyedListModel::countChanged);
    QStringList keys;
    for (int i = 0; i < 5000; ++i)
        keys << QStringLiteral("k%1").arg(i);
    KeyedListModelSignals seen(model);
    model.setRows(keyedListRows(keys));
    EXPECT_EQ(seen.take(), QStringList{"+0-4999"});
    EXPECT_EQ(counts.count(), 1);
    EXPECT_EQ(model.count(), 5000);

    QList<KeyedListModel::Row> next = keyedListRows(keys);
    // Same keys in the same order with one new value: a single change signal is expected and no
    // row signals.
    next[2500].values = {QStringLiteral("changed")};
    model.setRows(next);
    EXPECT_EQ(seen.take(), QStringList{"c"});
    EXPECT_EQ(model.data(model.index(2500), Qt::UserRole).toString(), QStringLiteral("changed"));
    // Still one, because a changed value leaves the number of rows alone.
    EXPECT_EQ(counts.count(), 1);
}

} // namespace
} // namespace tovrin

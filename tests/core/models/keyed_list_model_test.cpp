#include "core/models/keyed_list_model.h"
#include "core/utils/app_logger.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <utility>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Each row carries a single value, its key followed by the suffix. Delivering the same keys with
// another suffix therefore changes the value of every kept row: "r5-before" becomes "r5-after".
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

// Every row signal of a delivery: "+first-last" inserted, "-first-last" removed, "m<from>><destination>"
// moved (as beginMoveRows names them), "c<row>:<roles>" changed (roles counted from Qt::UserRole).
class KeyedListModelSignals {
public:
    // The model is the context object of these connections, so they last as long as the model and
    // not as long as this recorder. The recorder has to stay alive, at the same address, while the
    // model can still signal, because the lambdas hold its this pointer.
    explicit KeyedListModelSignals(KeyedListModel &model) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this](const QModelIndex &, int first, int last) { log << QStringLiteral("+%1-%2").arg(first).arg(last); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this](const QModelIndex &, int first, int last) { log << QStringLiteral("-%1-%2").arg(first).arg(last); });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model,
                         [this](const QModelIndex &, int from, int, const QModelIndex &, int to) {
                             // The destination is counted before the row is taken out. Moving the
                             // first of four rows to the end logs "m0>4", although the row then
                             // stands at index 3.
                             log << QStringLiteral("m%1>%2").arg(from).arg(to);
                         });
        // Only the top row of the changed range is written down, so a change reported for several
        // rows at once would show as its first row alone.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex &topLeft, const QModelIndex &, const QList<int> &roles) {
                             QStringList names;
                             for (int role : roles)
                                 names << QString::number(role - Qt::UserRole);
                             log << QStringLiteral("c%1:%2").arg(topLeft.row()).arg(names.join(u','));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { log << QStringLiteral("reset"); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &model, [this] { log << QStringLiteral("layout"); });
    }
    // Empties the log as it hands it over, so the next call returns only the signals that came
    // after this one.
    QStringList take() { return std::exchange(log, {}); }

private:
    QStringList log;
};

// A row written as "key" (its value is the key in capitals) or "key=first/second" (two values).
KeyedListModel::Row keyedListRow(const QString &written) {
    // "b" becomes key b with the values "B" and "-", and "b=2/y" becomes key b with "2" and "y".
    // "a=1" has one value only, which leaves the second role without data; the case where a row
    // gains a value relies on that.
    const qsizetype equals = written.indexOf(u'=');
    if (equals < 0)
        return {written, {written.toUpper(), QStringLiteral("-")}};
    QVariantList values;
    for (const QString &v : written.mid(equals + 1).split(u'/'))
        values << v;
    return {written.left(equals), values};
}

QList<KeyedListModel::Row> rowsWrittenOut(const QStringList &written) {
    QList<KeyedListModel::Row> rows;
    for (const QString &s : written)
        rows << keyedListRow(s);
    return rows;
}

// Each delivery reaches its target through the fewest row operations, with the roles that changed.
TEST(KeyedListModelDelivery, ReachesTheTargetWithTheFewestRowOperations) {
    const struct {
        const char *what;
        QStringList before;
        QStringList after;
        // The order counts as well as the content. In "all at once", a b c d e loses d and then b,
        // bottom first so that the upper index still holds, leaving a c e. "m2>0" gives e a c,
        // "m2>1" gives e c a, "+1-1" puts x at row 1, "c3:0" updates a, and "+4-5" adds y and z.
        QStringList expectedSignals;
        // Differs from the keys of after only where after repeats a key, since the model keeps one
        // row for each key.
        QStringList expectedKeys;
    } cases[] = {
        {"empty to rows", {}, {"a", "b", "c"}, {"+0-2"}, {"a", "b", "c"}},
        {"rows to empty", {"a", "b", "c"}, {}, {"-0-2"}, {}},
        {"the last row to the top", {"a", "b", "c", "d"}, {"d", "a", "b", "c"}, {"m3>0"}, {"d", "a", "b", "c"}},
        {"the first row to the end", {"a", "b", "c", "d"}, {"b", "c", "d", "a"}, {"m0>4"}, {"b", "c", "d", "a"}},
        {"two neighbours swap", {"a", "b", "c", "d"}, {"a", "c", "b", "d"}, {"m2>1"}, {"a", "c", "b", "d"}},
        {"reversed", {"a", "b", "c"}, {"c", "b", "a"}, {"m2>0", "m2>1"}, {"c", "b", "a"}},
        {"one value of a row changes", {"a=1/x", "b=2/y"}, {"a=1/x", "b=2/z"}, {"c1:1"}, {"a", "b"}},
        {"a row gains a value", {"a=1"}, {"a=1/x"}, {"c0:1"}, {"a"}},
        {"a moved row also changes", {"a=1/x", "b=2/y"}, {"b=2/y", "a=1/w"}, {"m1>0", "c1:1"}, {"b", "a"}},
        {"nothing changes", {"a", "b"}, {"a", "b"}, {}, {"a", "b"}},
        {"duplicates in a first delivery keep the first", {}, {"a=1", "b=2", "a=3"}, {"+0-1"}, {"a", "b"}},
        {"a duplicate of a kept row keeps the first", {"a=1", "b=2"}, {"b=2", "a=1", "b=9"}, {"m1>0"}, {"b", "a"}},
        {"a run of new rows in the middle", {"a", "d"}, {"a", "b", "c", "d"}, {"+1-2"}, {"a", "b", "c", "d"}},
        {"all at once",
         {"a=1", "b", "c", "d", "e"},
         {"e", "x", "c", "a=2", "y", "z"},
         {"-3-3", "-1-1", "m2>0", "m2>1", "+1-1", "c3:0", "+4-5"},
         {"e", "x", "c", "a", "y", "z"}},
        // Each run of new neighbours is one insertion, also into an empty list or after removals.
        {"first delivery", {}, {"a", "b", "c", "d"}, {"+0-3"}, {"a", "b", "c", "d"}},
        {"after everything left", {"x", "y"}, {"a", "b", "c"}, {"-0-1", "+0-2"}, {"a", "b", "c"}},
        {"a run at the end", {"a", "b"}, {"a", "b", "c", "d", "e"}, {"+2-4"}, {"a", "b", "c", "d", "e"}},
        {"a run at the top", {"c"}, {"a", "b", "c"}, {"+0-1"}, {"a", "b", "c"}},
        {"two runs around a kept row", {"c"}, {"a", "b", "c", "d", "e"}, {"+0-1", "+3-4"}, {"a", "b", "c", "d", "e"}},
        {"a run and a move", {"a", "b"}, {"b", "n1", "n2", "a"}, {"m1>0", "+1-2"}, {"b", "n1", "n2", "a"}},
        {"removals, an insertion and nothing else",
         {"a", "b", "c", "d"},
         {"a", "n", "d"},
         {"-1-2", "+1-1"},
         {"a", "n", "d"}},
        {"duplicates keep the first", {}, {"a", "b", "a"}, {"+0-1"}, {"a", "b"}},
        {"nothing to do", {"a", "b"}, {"a", "b"}, {}, {"a", "b"}},
        // Moves between removals and insertions at both ends.
        {"new rows at both ends around moved ones",
         {"a", "b", "c", "d", "e", "f"},
         {"n1", "f", "b", "d", "c", "n2"},
         {"-4-4", "-0-0", "m3>0", "m3>2", "+0-0", "+5-5"},
         {"n1", "f", "b", "d", "c", "n2"}},
        {"the top row leaves and the bottom row rises to the top",
         {"a", "b", "c", "d"},
         {"d", "b", "c", "n"},
         {"-0-0", "m2>0", "+3-3"},
         {"d", "b", "c", "n"}},
        {"every kept row moves past a new one",
         {"a", "b", "c"},
         {"c", "n", "b", "a"},
         {"m2>0", "m2>1", "+1-1"},
         {"c", "n", "b", "a"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        KeyedListModel model({"first", "second"});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(rowsWrittenOut(c.before));
        // Attached after the starting rows are in, so the log and the count spy hold the second
        // delivery alone. The tester above was attached to the empty model and watches both.
        KeyedListModelSignals seen(model);
        QSignalSpy counts(&model, &KeyedListModel::countChanged);
        const QList<KeyedListModel::Row> target = rowsWrittenOut(c.after);
        model.setRows(target);

        EXPECT_EQ(seen.take(), c.expectedSignals);
        EXPECT_EQ(keyedListKeys(model), c.expectedKeys);
        // The count is announced once at most, by comparing start and end. When the top row leaves
        // and a new one comes at the bottom, four rows become three and then four again, and no
        // countChanged is expected. The before lists hold no duplicates, so their size is the
        // model's starting count.
        EXPECT_EQ(counts.count(), c.before.size() == c.expectedKeys.size() ? 0 : 1);
        // What the view reads is the first target row of each key.
        for (int i = 0; i < model.count(); ++i) {
            // For the target b=2, a=1, b=9 this finds b=2, so a model that took the later
            // duplicate's value would fail here even with the right keys. value() gives an invalid
            // QVariant for a value the row lacks, which is also what data() must return.
            const auto first = std::find_if(target.cbegin(), target.cend(),
                                            [&](const KeyedListModel::Row &r) { return r.key == c.expectedKeys[i]; });
            EXPECT_EQ(model.data(model.index(i), Qt::UserRole), first->values.value(0));
            EXPECT_EQ(model.data(model.index(i), Qt::UserRole + 1), first->values.value(1));
        }
    }
}

// Many random deliveries (drops, shuffles, new rows, changed values, duplicates) in a row: each
// ends on its target, through row operations the model tester accepts, never a reset.
TEST(KeyedListModelDelivery, RandomDeliveriesEndOnTheirTargets) {
    KeyedListModel model({"value"});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    KeyedListModelSignals seen(model);
    // The fixed seed makes each run deliver the same lists, so a failing delivery number can be
    // reproduced.
    QRandomGenerator random(7);
    int next = 0;
    for (int delivery = 0; delivery < 300; ++delivery) {
        QList<KeyedListModel::Row> target;
        // The target grows out of the rows the model holds now: about three in four stay, and one
        // in three of those gets the delivery number as its new value. The rest keep their value
        // and must come through unchanged.
        for (const KeyedListModel::Row &row : model.rows())
            if (random.bounded(4) != 0)
                target.append({row.key, {random.bounded(3) == 0 ? QVariant(delivery) : row.values.value(0)}});
        // Adds none to five rows. The upper limit of bounded() is excluded, so size + 1 also
        // allows a place at the very end. The counter next is never set back, so a dropped key
        // does not return as a new one.
        for (int fresh = int(random.bounded(6)); fresh > 0; --fresh)
            target.insert(random.bounded(int(target.size()) + 1), {QStringLiteral("k%1").arg(next++), {delivery}});
        // A partial shuffle: each position is swapped with probability one in three, with an
        // earlier row or itself. Many rows keep their order, so deliveries mix moved rows with
        // rows that can stay.
        for (qsizetype i = target.size() - 1; i > 0; --i)
            if (random.bounded(3) == 0)
                target.swapItemsAt(i, random.bounded(int(i) + 1));
        // Repeats the first key with a telling value. If the model took the later row, "duplicate"
        // would show up in the comparison below.
        if (!target.isEmpty() && random.bounded(5) == 0)
            target.append({target.first().key, {QStringLiteral("duplicate")}});

        model.setRows(target);
        // Works out the result independently and simply: walk the target and keep a row only if
        // its key has not been seen.
        QList<KeyedListModel::Row> expected;
        for (const KeyedListModel::Row &row : target)
            if (std::none_of(expected.cbegin(), expected.cend(),
                             [&](const KeyedListModel::Row &r) { return r.key == row.key; }))
                expected.append(row);
        // A fatal check, because the next delivery builds its target from the model's rows and
        // would carry a wrong state along.
        ASSERT_EQ(model.rows(), expected) << "delivery " << delivery;
        for (int i = 0; i < model.count(); ++i)
            ASSERT_EQ(model.data(model.index(i), Qt::UserRole), expected[i].values.value(0));
    }
    // The log was not taken during the loop, so it covers all 300 deliveries.
    const QStringList log = seen.take();
    EXPECT_FALSE(log.contains(QStringLiteral("reset")));
    EXPECT_FALSE(log.contains(QStringLiteral("layout")));
}

TEST(KeyedListModelDelivery, ADuplicateKeyIsLoggedOnce) {
    QStringList warnings;
    // The listener holds a reference to the local warnings list. It is removed before the
    // assertions, since a failing ASSERT leaves the test early and would otherwise keep a dangling
    // reference installed.
    AppLogger::setListener([&](AppLogger::Level level, const QString &line) {
        if (level == AppLogger::Level::Warning)
            warnings << line;
    });
    KeyedListModel model({"title"});
    model.setRows(keyedListRows({"x", "dup-key", "dup-key"}));
    // Here x is repeated for the first time, yet the expected total stays at one warning: the
    // limit holds across keys and deliveries of this model, not for each key.
    model.setRows(keyedListRows({"x", "x", "dup-key", "dup-key"}));
    AppLogger::setListener({});
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("dup-key"))) << warnings[0].toStdString();
    EXPECT_EQ(keyedListKeys(model), QStringList({"x", "dup-key"}));
}

// Roles by name for QML, and the accessors QML and tests read rows with.
TEST(KeyedListModelRoles, NamesKeyRoleAndAccessors) {
    KeyedListModel plain({"name", "done"});
    // Value roles are numbered from Qt::UserRole in the order of the names. Below, a key role
    // given to the constructor takes the next number, so with two names it is Qt::UserRole + 2.
    EXPECT_EQ(plain.roleNames(), (QHash<int, QByteArray>{{Qt::UserRole, "name"}, {Qt::UserRole + 1, "done"}}));

    KeyedListModel keyed({"name", "done"}, "key");
    EXPECT_EQ(keyed.roleNames(),
              (QHash<int, QByteArray>{{Qt::UserRole, "name"}, {Qt::UserRole + 1, "done"}, {Qt::UserRole + 2, "key"}}));
    // A row with more values than role names never shows its extra value under the key role.
    keyed.setRows({{QStringLiteral("t1"), {QStringLiteral("Write"), true, QStringLiteral("extra")}},
                   {QStringLiteral("t2"), {QStringLiteral("Read")}}});
    // The third value of t1 has index 2, the same offset as the key role, and the key must win.
    // The next two lines read a value that t2 does not have and a role past the key role; both
    // give an invalid QVariant.
    EXPECT_EQ(keyed.data(keyed.index(0), Qt::UserRole + 2), QVariant(QStringLiteral("t1")));
    EXPECT_EQ(keyed.data(keyed.index(1), Qt::UserRole + 1), QVariant());
    EXPECT_EQ(keyed.data(keyed.index(1), Qt::UserRole + 3), QVariant());

    const QVariantMap first{{"name", QStringLiteral("Write")}, {"done", true}, {"key", QStringLiteral("t1")}};
    EXPECT_EQ(keyed.get(0), first);
    EXPECT_EQ(keyed.get(QStringLiteral("t1")), first);
    // A missing value is left out of the map altogether. An entry "done" holding an invalid
    // QVariant would make the maps unequal.
    EXPECT_EQ(keyed.get(QStringLiteral("t2")), (QVariantMap{{"name", QStringLiteral("Read")}, {"key", QStringLiteral("t2")}}));
    EXPECT_EQ(keyed.keyAt(1), QStringLiteral("t2"));
    // The model holds rows 0 and 1, so these are the nearest indexes outside on either side.
    for (int outside : {-1, 2}) {
        EXPECT_TRUE(keyed.get(outside).isEmpty());
        EXPECT_TRUE(keyed.keyAt(outside).isEmpty());
    }
    EXPECT_TRUE(keyed.get(QStringLiteral("gone")).isEmpty());
    EXPECT_EQ(keyed.property("count").toInt(), 2);
    EXPECT_EQ(keyed.indexOf(QStringLiteral("t2")), 1);
    EXPECT_EQ(keyed.indexOf(QStringLiteral("gone")), -1);
}

// Items of a plain list as rows keyed by one of their fields: a changed item is one data change
// of its row, an unchanged delivery none.
TEST(KeyedListModelRoles, ItemsOfAPlainListAreKeyedByTheirField) {
    KeyedListModel model({"modelData"});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto item = [](const char *id, const char *label) {
        return QVariantMap{{"id", QString::fromLatin1(id)}, {"label", QString::fromLatin1(label)}};
    };
    QVariantList items{item("a", "Alpha"), item("b", "Beta")};
    model.setRows(KeyedListModel::itemRows(items, QStringLiteral("id")));
    EXPECT_EQ(keyedListKeys(model), (QStringList{"a", "b"}));
    EXPECT_EQ(model.data(model.index(1), Qt::UserRole).toMap().value("label"), QStringLiteral("Beta"));

    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    // itemRows builds new rows here, so the absence of signals shows that values are compared by
    // content. Changing the label afterwards leaves the id alone, and the row is updated in place
    // instead of being removed and inserted.
    model.setRows(KeyedListModel::itemRows(items, QStringLiteral("id")));
    EXPECT_EQ(changes.count(), 0);
    items[1] = item("b", "Beta two");
    model.setRows(KeyedListModel::itemRows(items, QStringLiteral("id")));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.first().at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(inserts.count(), 0);
}

TEST(KeyedListModelBulk, ALargeFirstDeliveryThenOneChangedRow) {
    KeyedListModel model({QByteArrayLiteral("value")});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy counts(&model, &KeyedListModel::countChanged);
    QStringList keys;
    for (int i = 0; i < 5000; ++i)
        keys << QStringLiteral("k%1").arg(i);
    KeyedListModelSignals seen(model);
    model.setRows(keyedListRows(keys));
    // All 5000 rows must arrive as one insertion, not as one signal per row.
    EXPECT_EQ(seen.take(), QStringList{"+0-4999"});
    EXPECT_EQ(counts.count(), 1);
    EXPECT_EQ(model.count(), 5000);

    QList<KeyedListModel::Row> next = keyedListRows(keys);
    // Without a suffix each value equals its key, so the second list differs from the first in
    // this one row. The number of rows stays the same, and the count spy stays at one.
    next[2500].values = {QStringLiteral("changed")};
    model.setRows(next);
    EXPECT_EQ(seen.take(), QStringList{"c2500:0"});
    EXPECT_EQ(model.data(model.index(2500), Qt::UserRole).toString(), QStringLiteral("changed"));
    EXPECT_EQ(counts.count(), 1);
}

TEST(KeyedListModelTest, ReachesEveryTargetThroughRowOperations) {
    KeyedListModel model({QByteArrayLiteral("value")});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const auto rows = [](const QStringList &keys) {
        QList<KeyedListModel::Row> out;
        for (const QString &k : keys)
            out.append({k, {k.toUpper()}});
        return out;
    };
    // The steps run on one model, so each target starts from the one before, including the way to
    // an empty list and back. The step x y x must show x y.
    const QList<QStringList> steps = {{"a", "b", "c"}, {"c", "a", "b"}, {"a", "d"}, {}, {"x", "y", "x"}, {"y", "z", "x"}};
    for (const QStringList &keys : steps) {
        model.setRows(rows(keys));
        QStringList shown;
        for (const KeyedListModel::Row &r : model.rows())
            shown.append(r.key);
        QStringList expected;
        for (const QString &k : keys)
            if (!expected.contains(k))
                expected.append(k);
        EXPECT_EQ(shown, expected);
    }
    EXPECT_EQ(resets.count(), 0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The model now holds y, z, x with their capitals as values. Only y gets a different one, so
    // exactly one dataChanged is due and nothing moves.
    model.setRows({{"y", {QStringLiteral("new")}}, {"z", {QStringLiteral("Z")}}, {"x", {QStringLiteral("X")}}});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.data(model.index(0), Qt::UserRole).toString(), QStringLiteral("new"));
}

// Stands in for a view: applies each row signal to its own list of keys and checks, before and
// after each signal, that the model reads back what the view holds (rowCount, keyAt, data, get
// and rows(), the last one as a notifier reads it from a slot).
class KeyedListMirrorView {
public:
    // The mirror starts from the keys the model holds at this moment and from then on changes only
    // through signals. A wrong or missing signal therefore leaves it out of step with the model.
    explicit KeyedListMirrorView(KeyedListModel &model) : m_model(model), m_keys(keyedListKeys(model)) {
        const auto check = [this](const QModelIndex &, int first, int last) { checkModelMatches(first, last); };
        // The "about to" signals come before the mirror changes, so the model must still read back
        // its old rows at that point.
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, &model, check);
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, &model,
                         [this](const QModelIndex &, int first) { checkModelMatches(first - 1, first); });
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeMoved, &model,
                         [this](const QModelIndex &, int from) { checkModelMatches(from, from); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model, [this](const QModelIndex &, int first, int last) {
            // The mirror is updated before the check, as the model has already dropped the rows
            // when rowsRemoved arrives and the check begins with the sizes.
            m_keys.remove(first, last - first + 1);
            checkModelMatches(first - 1, first);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [this](const QModelIndex &, int first, int last) {
            // Ascending order keeps every insert position within the list and puts each new key at
            // its final row.
            for (int i = first; i <= last; ++i)
                m_keys.insert(i, m_model.keyAt(i));
            checkModelMatches(first - 1, last + 1);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model,
                         [this](const QModelIndex &, int from, int, const QModelIndex &, int destination) {
                             // QList::move wants the index the row ends at, while the signal
                             // counts the destination with the row still in place. From 0 to
                             // destination 4 the row ends at 3; from 3 to destination 0 no
                             // correction is needed.
                             const int to = destination > from ? destination - 1 : destination;
                             m_keys.move(from, to);
                             ++m_moves;
                             checkModelMatches(to - 1, to + 1);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex &row) { checkModelMatches(row.row(), row.row()); });
    }
    const QStringList &keys() const { return m_keys; }
    int takeMoves() { return std::exchange(m_moves, 0); }

private:
    void checkModelMatches(int first, int last) {
        // This number labels the failure messages and also picks the signals at which the costly
        // reads below run.
        ++m_signals;
        ASSERT_EQ(m_model.rowCount(), m_keys.size()) << "signal " << m_signals;
        // Callers pass first - 1 and last + 1 without looking at the ends of the list, so the
        // range is clamped here.
        for (int i = std::max(first, 0); i <= last && i < m_keys.size(); ++i)
            ASSERT_EQ(m_model.keyAt(i), m_keys[i]) << "row " << i << ", signal " << m_signals;
        // Every row is read at every signal of a short list; a long one is read whole at every
        // few signals, and around the rows each signal names in between.
        if (m_keys.size() > 100 && m_signals % (m_keys.size() / 100) != 0)
            return;
        // With 1000 keys, 1000 / 100 is 10, so every tenth signal gets this far. A list of up to
        // 100 keys gets here at each signal.
        QStringList keys;
        QVariantList values;
        for (int i = 0; i < m_keys.size(); ++i) {
            keys << m_model.keyAt(i);
            values << m_model.data(m_model.index(i), Qt::UserRole);
        }
        ASSERT_EQ(keys, m_keys) << "signal " << m_signals;
        // The map and list readers copy every row, so they are read at every few signals only.
        if (m_signals % 7 != 0)
            return;
        // Both conditions must hold, so a list that stays at 1000 rows is read this way at every
        // seventieth signal.
        QStringList rowKeys;
        QVariantList rowValues;
        for (const KeyedListModel::Row &row : m_model.rows()) {
            rowKeys << row.key;
            rowValues << row.values.value(0);
        }
        ASSERT_EQ(rowKeys, m_keys) << "signal " << m_signals;
        ASSERT_EQ(rowValues, values) << "signal " << m_signals;
        for (qsizetype i : {qsizetype(0), m_keys.size() / 2, m_keys.size() - 1}) {
            if (i < 0)
                continue;
            // Reading by row and by key must agree. Both look under the name "value", so a model
            // followed by this view needs a role of that name.
            ASSERT_EQ(m_model.get(int(i)).value(QStringLiteral("value")), values[i]) << "row " << i;
            ASSERT_EQ(m_model.get(m_keys[i]).value(QStringLiteral("value")), values[i]) << "row " << i;
        }
    }

    KeyedListModel &m_model;
    QStringList m_keys;
    int m_moves = 0;
    int m_signals = 0;
};

QStringList keyedListRange(const QString &prefix, int count) {
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys << prefix + QString::number(i);
    return keys;
}

// Long lists reordered: a view that follows the signals one by one ends on the target, row by
// row, and reads the right row at every step in between.
TEST(KeyedListModelMoves, AViewFollowingEachSignalEndsOnTheTarget) {
    const QStringList thousand = keyedListRange(QStringLiteral("r"), 1000);
    QStringList reversed = thousand;
    std::reverse(reversed.begin(), reversed.end());
    QStringList oneMoved = thousand;
    // The row at index 10 ends at index 900, and 890 rows slide up by one. A model that filled the
    // target from the top by lifting each next row would need 890 moves; one is expected.
    oneMoved.move(10, 900);
    // A sync that drops rows, brings new ones at both ends and in between, and reorders the rest.
    QStringList mixed;
    // Keeps about two rows in three and shuffles them fully, then scatters 50 new rows. The rows
    // "top" and "bottom" go in last, so that both ends are certain to be new.
    QRandomGenerator random(11);
    for (const QString &k : thousand)
        if (random.bounded(3) != 0)
            mixed << k;
    for (int i = int(mixed.size()) - 1; i > 0; --i)
        mixed.swapItemsAt(i, random.bounded(i + 1));
    for (int i = 0; i < 50; ++i)
        mixed.insert(random.bounded(int(mixed.size()) + 1), QStringLiteral("n%1").arg(i));
    mixed.prepend(QStringLiteral("top"));
    mixed.append(QStringLiteral("bottom"));

    const struct {
        const char *what;
        QStringList before;
        QStringList after;
        // In a reversed list no two rows keep their order, so one row can stay and the other 999
        // move. The last case keeps r5 to r994, which is 990 rows and so 989 moves; the ten
        // removals are not counted.
        int expectedMoves; // -1: not counted
    } cases[] = {
        {"1,000 rows reversed", thousand, reversed, 999},
        {"one row moved down a long list", thousand, oneMoved, 1},
        {"a long list reordered with removals and new rows at both ends", thousand, mixed, -1},
        {"from reversed back, with rows left out at both ends", reversed, thousand.mid(5, 990), 989},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        KeyedListModel model({QByteArrayLiteral("value")}, QByteArrayLiteral("key"));
        model.setRows(keyedListRows(c.before, QStringLiteral("-before")));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Built after the starting rows are set, so it copies the before keys and follows the
        // second delivery alone.
        KeyedListMirrorView view(model);
        model.setRows(keyedListRows(c.after, QStringLiteral("-after")));

        ASSERT_EQ(view.keys(), c.after);
        ASSERT_EQ(keyedListKeys(model), c.after);
        for (int i = 0; i < model.count(); ++i) {
            // The suffix changed with the delivery, so a kept row passes only if its new value was
            // taken along with its new place.
            ASSERT_EQ(model.data(model.index(i), Qt::UserRole).toString(), c.after[i] + QStringLiteral("-after")) << i;
        }
        if (c.expectedMoves >= 0) {
            EXPECT_EQ(view.takeMoves(), c.expectedMoves);
        }
    }
}

} // namespace
} // namespace tovrin

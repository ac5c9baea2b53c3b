#include "keyed_list_model.h"

#include "core/utils/app_logger.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace tovrin {
namespace {

// Indices into `sequence` of one longest strictly increasing subsequence.
QList<qsizetype> longestIncreasingRun(const QList<qsizetype> &sequence) {
    QList<qsizetype> tails;        // tails[k]: index of the smallest last value of a run of length k + 1
    QList<qsizetype> before(sequence.size(), -1);
    for (qsizetype i = 0; i < sequence.size(); ++i) {
        const auto at = std::lower_bound(tails.cbegin(), tails.cend(), sequence[i],
                                         [&](qsizetype t, qsizetype value) { return sequence[t] < value; });
        const qsizetype length = at - tails.cbegin();
        if (length > 0)
            before[i] = tails[length - 1];
        if (length == tails.size())
            tails.append(i);
        else
            tails[length] = i;
    }
    QList<qsizetype> run(tails.size());
    for (qsizetype k = tails.size() - 1, i = tails.isEmpty() ? -1 : tails.last(); k >= 0; --k, i = before[i])
        run[k] = i;
    return run;
}

// Which slots of a delivery hold a row the view shows, with the number shown before a slot and
// the slot of the n-th shown row in O(log n) (a Fenwick tree).
class KeyedListShownSlots {
public:
    KeyedListShownSlots(qsizetype slotCount, const QList<qsizetype> &shownAtStart) : m_tree(slotCount + 1, 0) {
        for (qsizetype slot : shownAtStart)
            m_tree[slot + 1] = 1;
        for (qsizetype i = 1; i < m_tree.size(); ++i)
            if (const qsizetype parent = i + (i & -i); parent < m_tree.size())
                m_tree[parent] += m_tree[i];
        m_shown = shownAtStart.size();
    }
    qsizetype shown() const { return m_shown; }
    void show(qsizetype slot) { add(slot, 1); }
    void hide(qsizetype slot) { add(slot, -1); }
    qsizetype shownBefore(qsizetype slot) const {
        qsizetype count = 0;
        for (; slot > 0; slot -= slot & -slot)
            count += m_tree[slot];
        return count;
    }
    qsizetype slotOfRow(qsizetype row) const {
        qsizetype at = 0;
        qsizetype step = 1;
        while (step * 2 < m_tree.size())
            step *= 2;
        for (; step > 0; step /= 2)
            if (at + step < m_tree.size() && m_tree[at + step] <= row) {
                at += step;
                row -= m_tree[at];
            }
        return at;
    }

private:
    void add(qsizetype slot, qsizetype delta) {
        m_shown += delta;
        for (++slot; slot < m_tree.size(); slot += slot & -slot)
            m_tree[slot] += delta;
    }

    QList<qsizetype> m_tree;
    qsizetype m_shown = 0;
};

} // namespace

// A delivery that removes, moves or inserts rows. Old and new rows stay where they are while the
// signals go out; each row gets a slot in an order that holds every state in between (an old row
// at its old place, a moved or new row right after the row that precedes it in the new order), so
// each removal, move and insertion only shows or hides slots and never shifts the list.
class KeyedListModel::Delivery {
public:
    Delivery(QList<Row> oldRows, QList<Row> newRows) : old(std::move(oldRows)), target(std::move(newRows)) {
        // Read-only access throughout: the new rows are often shared with the list they came in.
        QHash<QString, qsizetype> oldByKey;
        oldByKey.reserve(old.size());
        for (qsizetype i = 0; i < old.size(); ++i)
            oldByKey.insert(std::as_const(old)[i].key, i);
        oldOf.resize(target.size(), -1);
        newOf.resize(old.size(), -1);
        QList<qsizetype> keptTargets;
        QList<qsizetype> keptPositions;
        for (qsizetype t = 0; t < target.size(); ++t) {
            const auto it = oldByKey.constFind(std::as_const(target)[t].key);
            if (it == oldByKey.cend())
                continue;
            oldOf[t] = it.value();
            newOf[it.value()] = t;
            keptTargets.append(t);
            keptPositions.append(it.value());
        }

        // The longest run of kept rows already in order stays; every other kept row moves once,
        // to just after the row that precedes it in the new order.
        stays.resize(target.size(), false);
        if (std::is_sorted(keptPositions.cbegin(), keptPositions.cend())) {
            for (qsizetype t : std::as_const(keptTargets))
                stays[t] = true;
        } else {
            for (qsizetype k : longestIncreasingRun(keptPositions))
                stays[keptTargets[k]] = true;
        }

        slotOfOld.resize(old.size());
        slotOfTarget.resize(target.size());
        rowInSlot.reserve(old.size() + target.size());
        const auto placeAfter = [&](qsizetype t) {
            for (qsizetype u = t + 1; u < target.size() && !stays[u]; ++u) {
                slotOfTarget[u] = rowInSlot.size();
                rowInSlot.append(~u);
            }
        };
        placeAfter(-1);
        QList<qsizetype> oldSlots;
        oldSlots.reserve(old.size());
        for (qsizetype p = 0; p < old.size(); ++p) {
            slotOfOld[p] = rowInSlot.size();
            oldSlots.append(rowInSlot.size());
            rowInSlot.append(p);
            if (const qsizetype t = newOf[p]; t >= 0 && stays[t]) {
                slotOfTarget[t] = slotOfOld[p];
                placeAfter(t);
            }
        }
        shown = KeyedListShownSlots(rowInSlot.size(), oldSlots);
    }

    const Row &at(qsizetype row) const {
        const qsizetype source = rowInSlot[shown.slotOfRow(row)];
        if (source >= 0)
            return old[source];
        const qsizetype t = ~source;
        return oldOf[t] >= 0 ? old[oldOf[t]] : target[t];
    }

    // The rows in the view's order; only for a caller of rows() between two signals.
    const QList<Row> &snapshot() {
        snapshotRows.clear();
        snapshotRows.reserve(shown.shown());
        for (qsizetype i = 0; i < shown.shown(); ++i)
            snapshotRows.append(at(i));
        return snapshotRows;
    }

    QList<Row> old;
    QList<Row> target;
    QList<qsizetype> oldOf;        // per new row: its old row, or -1 for a row the list did not have
    QList<qsizetype> newOf;        // per old row: its new row, or -1 for a row that leaves
    QList<bool> stays;             // per new row: kept and not moved
    QList<qsizetype> slotOfOld;    // per old row: the slot it starts in
    QList<qsizetype> slotOfTarget; // per new row: the slot it ends in
    QList<qsizetype> rowInSlot;    // per slot: an old row, or ~ a new row
    KeyedListShownSlots shown{0, {}};
    QList<Row> snapshotRows;
};

KeyedListModel::KeyedListModel(QList<QByteArray> roleNames, QObject *parent)
    : QAbstractListModel(parent), m_roleNames(std::move(roleNames)) {}

KeyedListModel::KeyedListModel(QList<QByteArray> roleNames, QByteArray keyRoleName, QObject *parent)
    : QAbstractListModel(parent), m_roleNames(std::move(roleNames)), m_keyRoleName(std::move(keyRoleName)) {}

QList<KeyedListModel::Row> KeyedListModel::itemRows(const QVariantList &items, const QString &keyField) {
    QList<Row> rows;
    rows.reserve(items.size());
    for (const QVariant &item : items)
        rows.append({item.toMap().value(keyField).toString(), {item}});
    return rows;
}

void KeyedListModel::setRows(QList<Row> rows) {
    const int before = count();
    // The keys the list has, in its order, are unique already: no need to check them again.
    const bool sameKeys = rows.size() == m_rows.size() &&
                          std::equal(std::as_const(rows).cbegin(), std::as_const(rows).cend(),
                                     std::as_const(m_rows).cbegin(),
                                     [](const Row &a, const Row &b) { return a.key == b.key; });
    if (sameKeys) {
        deliverInPlace(rows);
        return;
    }
    QList<Row> target = uniqueRows(std::move(rows));
    if (m_rows.isEmpty()) {
        // A first list: one insertion, and the rows stay shared with the list they came in.
        beginInsertRows(QModelIndex(), 0, int(target.size()) - 1);
        m_rows = std::move(target);
        endInsertRows();
    } else if (target.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, int(m_rows.size()) - 1);
        m_rows.clear();
        endRemoveRows();
    } else {
        deliver(std::move(target));
    }
    if (count() != before)
        emit countChanged();
}

QList<KeyedListModel::Row> KeyedListModel::uniqueRows(QList<Row> rows) {
    QSet<QString> seen;
    seen.reserve(rows.size());
    // Read-only first: a list without duplicates is kept as given, shared with the caller's copy.
    qsizetype firstDuplicate = 0;
    for (const Row &row : std::as_const(rows)) {
        if (seen.contains(row.key))
            break;
        seen.insert(row.key);
        ++firstDuplicate;
    }
    if (firstDuplicate == rows.size())
        return rows;
    // Two rows under one key would confuse every later delivery; the first one stands.
    if (!m_warnedDuplicate) {
        m_warnedDuplicate = true;
        AppLogger::warn(QStringLiteral("A list of %1 got the row key %2 twice and shows only its first row")
                            .arg(QString::fromUtf8(m_roleNames.value(0)), rows[firstDuplicate].key));
    }
    QList<Row> unique;
    unique.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i >= firstDuplicate) {
            if (seen.contains(rows[i].key))
                continue;
            seen.insert(rows[i].key);
        }
        unique.append(std::move(rows[i]));
    }
    return unique;
}

// The same keys in the same order: only values change.
void KeyedListModel::deliverInPlace(const QList<Row> &target) {
    for (qsizetype i = 0; i < target.size(); ++i)
        changeValues(m_rows[i], target[i].values, int(i));
}

void KeyedListModel::deliver(QList<Row> target) {
    Delivery d(std::move(m_rows), std::move(target));
    m_rows.clear();
    m_delivery = &d;
    const auto done = qScopeGuard([this] { m_delivery = nullptr; });

    // Removals from the bottom, a run of neighbours at a time: the rows above keep their old places.
    for (qsizetype i = d.old.size() - 1; i >= 0; --i) {
        if (d.newOf[i] >= 0)
            continue;
        qsizetype first = i;
        while (first > 0 && d.newOf[first - 1] < 0)
            --first;
        beginRemoveRows(QModelIndex(), int(first), int(i));
        for (qsizetype p = first; p <= i; ++p)
            d.shown.hide(d.slotOfOld[p]);
        endRemoveRows();
        i = first;
    }

    // Each moved row goes to its slot; its old and new rows follow from the rows shown before them.
    for (qsizetype t = 0; t < d.target.size(); ++t) {
        if (d.oldOf[t] < 0 || d.stays[t])
            continue;
        const qsizetype fromSlot = d.slotOfOld[d.oldOf[t]];
        const qsizetype toSlot = d.slotOfTarget[t];
        const qsizetype from = d.shown.shownBefore(fromSlot);
        const qsizetype to = d.shown.shownBefore(toSlot) - (fromSlot < toSlot ? 1 : 0);
        if (from != to)
            beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), int(to > from ? to + 1 : to));
        d.shown.hide(fromSlot);
        d.shown.show(toSlot);
        if (from != to)
            endMoveRows();
    }

    // The kept rows are in their new order, so every position either holds its row already or
    // starts a run of new ones.
    for (qsizetype i = 0; i < d.target.size(); ++i) {
        if (d.oldOf[i] >= 0) {
            changeValues(d.old[d.oldOf[i]], std::as_const(d.target)[i].values, int(i));
            continue;
        }
        qsizetype last = i;
        while (last + 1 < d.target.size() && d.oldOf[last + 1] < 0)
            ++last;
        beginInsertRows(QModelIndex(), int(i), int(last));
        for (qsizetype t = i; t <= last; ++t)
            d.shown.show(d.slotOfTarget[t]);
        endInsertRows();
        i = last;
    }

    // New rows are copied (a reference count each): the delivered list may be shared with its sender.
    m_rows.reserve(d.target.size());
    for (qsizetype t = 0; t < d.target.size(); ++t)
        m_rows.append(d.oldOf[t] >= 0 ? std::move(d.old[d.oldOf[t]]) : std::as_const(d.target)[t]);
}

void KeyedListModel::changeValues(Row &row, const QVariantList &next, int at) {
    // Compared read-only: the values are often shared with the list they came in, and a write
    // access would copy them.
    const QVariantList &values = row.values;
    // Values passed on from the row itself (shared) are unchanged without comparing them.
    if (values.constData() == next.constData() && values.size() == next.size())
        return;
    QList<int> changed;
    for (qsizetype c = 0; c < std::max(values.size(), next.size()); ++c)
        if (c >= values.size() || c >= next.size() || values[c] != next[c])
            changed.append(Qt::UserRole + int(c));
    if (!changed.isEmpty()) {
        row.values = next;
        emit dataChanged(index(at), index(at), changed);
    }
}

void KeyedListModel::setRowValues(int row, const QVariantList &values) {
    if (m_delivery || row < 0 || row >= m_rows.size())
        return;
    changeValues(m_rows[row], values, row);
}

const QList<KeyedListModel::Row> &KeyedListModel::rows() const { return m_delivery ? m_delivery->snapshot() : m_rows; }

int KeyedListModel::count() const { return int(m_delivery ? m_delivery->shown.shown() : m_rows.size()); }

const KeyedListModel::Row &KeyedListModel::rowAt(qsizetype row) const {
    return m_delivery ? m_delivery->at(row) : m_rows[row];
}

qsizetype KeyedListModel::indexOfKey(const QString &key) const {
    for (qsizetype i = 0; i < count(); ++i)
        if (rowAt(i).key == key)
            return i;
    return -1;
}

QVariantMap KeyedListModel::get(int row) const {
    if (row < 0 || row >= count())
        return {};
    const Row &r = rowAt(row);
    QVariantMap map;
    for (qsizetype i = 0; i < m_roleNames.size() && i < r.values.size(); ++i)
        map.insert(QString::fromUtf8(m_roleNames[i]), r.values[i]);
    if (!m_keyRoleName.isEmpty())
        map.insert(QString::fromUtf8(m_keyRoleName), r.key);
    return map;
}

QVariantMap KeyedListModel::get(const QString &key) const { return get(int(indexOfKey(key))); }

QString KeyedListModel::keyAt(int row) const { return row >= 0 && row < count() ? rowAt(row).key : QString(); }

int KeyedListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant KeyedListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = rowAt(index.row());
    const qsizetype column = role - Qt::UserRole;
    if (!m_keyRoleName.isEmpty() && column == m_roleNames.size())
        return row.key;
    return column >= 0 && column < row.values.size() && column < m_roleNames.size() ? row.values[column] : QVariant();
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < m_roleNames.size(); ++i)
        names.insert(Qt::UserRole + int(i), m_roleNames[i]);
    if (!m_keyRoleName.isEmpty())
        names.insert(Qt::UserRole + int(m_roleNames.size()), m_keyRoleName);
    return names;
}

} // namespace tovrin

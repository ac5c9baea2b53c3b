#include "keyed_list_model.h"

#include "core/utils/app_logger.h"

#include <QHash>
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

} // namespace

KeyedListModel::KeyedListModel(QList<QByteArray> roleNames, QObject *parent)
    : QAbstractListModel(parent), m_roleNames(std::move(roleNames)) {}

KeyedListModel::KeyedListModel(QList<QByteArray> roleNames, QByteArray keyRoleName, QObject *parent)
    : QAbstractListModel(parent), m_roleNames(std::move(roleNames)), m_keyRoleName(std::move(keyRoleName)) {}

void KeyedListModel::setRows(QList<Row> rows) {
    const int before = count();
    QList<Row> target = uniqueRows(std::move(rows));
    removeRowsNotIn(target);
    reorderKeptRows(target);
    insertNewRowsAndChangeValues(target);
    if (count() != before)
        emit countChanged();
}

QList<KeyedListModel::Row> KeyedListModel::uniqueRows(QList<Row> rows) {
    QSet<QString> seen;
    seen.reserve(rows.size());
    QList<Row> unique;
    unique.reserve(rows.size());
    for (Row &row : rows) {
        if (seen.contains(row.key)) {
            // Two rows under one key would confuse every later delivery; the first one stands.
            if (!m_warnedDuplicate) {
                m_warnedDuplicate = true;
                AppLogger::warn(QStringLiteral("A list of %1 got the row key %2 twice and shows only its first row")
                                    .arg(QString::fromUtf8(m_roleNames.value(0)), row.key));
            }
            continue;
        }
        seen.insert(row.key);
        unique.append(std::move(row));
    }
    return unique;
}

void KeyedListModel::removeRowsNotIn(const QList<Row> &target) {
    QSet<QString> wanted;
    wanted.reserve(target.size());
    for (const Row &row : target)
        wanted.insert(row.key);
    // From the bottom, a run of neighbours at a time.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (wanted.contains(m_rows[i].key))
            continue;
        qsizetype first = i;
        while (first > 0 && !wanted.contains(m_rows[first - 1].key))
            --first;
        beginRemoveRows(QModelIndex(), int(first), int(i));
        m_rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first;
    }
}

void KeyedListModel::reorderKeptRows(const QList<Row> &target) {
    QHash<QString, qsizetype> current;
    current.reserve(m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        current.insert(m_rows[i].key, i);
    // The kept rows in their new order, and where each one is now.
    QStringList keys;
    QList<qsizetype> positions;
    keys.reserve(m_rows.size());
    positions.reserve(m_rows.size());
    for (const Row &row : target) {
        const auto it = current.constFind(row.key);
        if (it == current.cend())
            continue;
        keys.append(row.key);
        positions.append(it.value());
    }
    if (std::is_sorted(positions.cbegin(), positions.cend()))
        return;

    // The longest run already in order stays; every other row moves once, to just after the
    // row that precedes it in the new order.
    QList<bool> stays(keys.size(), false);
    for (qsizetype i : longestIncreasingRun(positions))
        stays[i] = true;
    for (qsizetype k = 0; k < keys.size(); ++k) {
        if (stays[k])
            continue;
        const qsizetype from = indexOfKey(keys[k]);
        qsizetype to = 0;
        if (k > 0) {
            const qsizetype after = indexOfKey(keys[k - 1]);
            to = after < from ? after + 1 : after;
        }
        if (from == to)
            continue;
        beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), int(to > from ? to + 1 : to));
        m_rows.move(from, to);
        endMoveRows();
    }
}

void KeyedListModel::insertNewRowsAndChangeValues(QList<Row> &target) {
    QSet<QString> kept;
    kept.reserve(m_rows.size());
    for (const Row &row : std::as_const(m_rows))
        kept.insert(row.key);
    // The kept rows are in their new order, so every position either holds its row already or
    // starts a run of new ones.
    for (qsizetype i = 0; i < target.size(); ++i) {
        if (i < m_rows.size() && m_rows[i].key == target[i].key) {
            QVariantList &values = m_rows[i].values;
            const QVariantList &next = target[i].values;
            QList<int> changed;
            for (qsizetype c = 0; c < std::max(values.size(), next.size()); ++c)
                if (c >= values.size() || c >= next.size() || values[c] != next[c])
                    changed.append(Qt::UserRole + int(c));
            if (!changed.isEmpty()) {
                values = next;
                emit dataChanged(index(int(i)), index(int(i)), changed);
            }
            continue;
        }
        qsizetype last = i;
        while (last + 1 < target.size() && !kept.contains(target[last + 1].key))
            ++last;
        beginInsertRows(QModelIndex(), int(i), int(last));
        m_rows.insert(i, last - i + 1, Row{});
        for (qsizetype k = i; k <= last; ++k)
            m_rows[k] = std::move(target[k]);
        endInsertRows();
        i = last;
    }
}

qsizetype KeyedListModel::indexOfKey(const QString &key) const {
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].key == key)
            return i;
    return -1;
}

QVariantMap KeyedListModel::get(int row) const {
    if (row < 0 || row >= count())
        return {};
    const Row &r = m_rows[row];
    QVariantMap map;
    for (qsizetype i = 0; i < m_roleNames.size() && i < r.values.size(); ++i)
        map.insert(QString::fromUtf8(m_roleNames[i]), r.values[i]);
    if (!m_keyRoleName.isEmpty())
        map.insert(QString::fromUtf8(m_keyRoleName), r.key);
    return map;
}

QVariantMap KeyedListModel::get(const QString &key) const { return get(int(indexOfKey(key))); }

QString KeyedListModel::keyAt(int row) const { return row >= 0 && row < count() ? m_rows[row].key : QString(); }

int KeyedListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant KeyedListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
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

/*
 * Brings the rows on show in line with a newly delivered list by removing, inserting, moving and
 * updating rows instead of resetting the model, so views keep what belongs to rows that stay. Rows
 * are matched by key: setRows drops repeated keys, removes what is no longer wanted, then walks
 * the new list from the top and settles one position after another. Values are read by position,
 * so the role list given at construction decides which value a role returns.
 */
#include "keyed_list_model.h"

#include <QSet>

namespace tovrin {

KeyedListModel::KeyedListModel(QList<QByteArray> roleNames, QObject *parent)
    : QAbstractListModel(parent), m_roleNames(std::move(roleNames)) {}

void KeyedListModel::setRows(QList<Row> rows) {
    const int before = count();
    QSet<QString> wanted;
    wanted.reserve(rows.size());
    QList<Row> target;
    target.reserve(rows.size());
    // A key that comes twice keeps its first row: A, B, A becomes A, B. The later steps rely on
    // keys being unique.
    for (Row &row : rows)
        if (!wanted.contains(row.key)) {
            wanted.insert(row.key);
            target.append(std::move(row));
        }

    // Rows that leave go first, a run of neighbours at a time, from the bottom.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (wanted.contains(m_rows[i].key))
            continue;
        qsizetype first = i;
        // With rows A, B, C, D and only A wanted, i is 3 and first stops at 1, so rows 1 to 3
        // leave in one removal.
        while (first > 0 && !wanted.contains(m_rows[first - 1].key))
            --first;
        beginRemoveRows(QModelIndex(), int(first), int(i));
        m_rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first;
    }

    // The first delivery, or one after everything left: one insertion of every row.
    if (m_rows.isEmpty() && !target.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, int(target.size() - 1));
        m_rows = std::move(target);
        endInsertRows();
        if (count() != before)
            emit countChanged();
        return;
    }

    // Keys that survived the removal; a target key outside this set is new and needs an insertion.
    QSet<QString> present;
    present.reserve(m_rows.size());
    for (const Row &row : std::as_const(m_rows))
        present.insert(row.key);
    for (qsizetype i = 0; i < target.size(); ++i) {
        if (!present.contains(target[i].key)) {
            // New rows next to each other arrive in one insertion.
            qsizetype last = i;
            while (last + 1 < target.size() && !present.contains(target[last + 1].key))
                ++last;
            beginInsertRows(QModelIndex(), int(i), int(last));
            // Empty rows open the gap and are filled before endInsertRows, so views that react to
            // the insertion read the real values.
            m_rows.insert(i, last - i + 1, Row{});
            for (qsizetype k = i; k <= last; ++k)
                m_rows[k] = std::move(target[k]);
            endInsertRows();
            i = last;
            continue;
        }
        if (m_rows[i].key != target[i].key) {
            // Rows before i are in place, so the row is further down.
            qsizetype found = i + 1;
            while (m_rows[found].key != target[i].key)
                ++found;
            // Going from X, Y to Y, X, Y is found at 1 and moved to 0, which also puts X in place.
            // Since found is greater than i, this is an upward move and i is the row's final
            // index.
            beginMoveRows(QModelIndex(), int(found), int(found), QModelIndex(), int(i));
            m_rows.move(found, i);
            endMoveRows();
        }
        if (m_rows[i].values != target[i].values) {
            m_rows[i].values = std::move(target[i].values);
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }
    if (count() != before)
        emit countChanged();
}

int KeyedListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant KeyedListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Roles count up from Qt::UserRole, so UserRole + 2 reads values[2]. Built-in roles below it
    // give a negative column and an empty variant.
    const qsizetype column = role - Qt::UserRole;
    const QVariantList &values = m_rows[index.row()].values;
    return column >= 0 && column < values.size() ? values[column] : QVariant();
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < m_roleNames.size(); ++i)
        names.insert(Qt::UserRole + int(i), m_roleNames[i]);
    return names;
}

} // namespace tovrin

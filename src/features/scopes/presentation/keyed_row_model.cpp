/*
 * Serves keyed rows to views and turns each new list into row signals. setRows first removes rows
 * whose key is gone, then walks the new list, moving or inserting a row into each position and
 * updating its values. Every change to m_rows sits between its begin and end call, as attached
 * views require.
 */
#include "keyed_row_model.h"

#include <QSet>

namespace tovrin {

KeyedRowModel::KeyedRowModel(QList<QByteArray> roleNames, QObject *parent)
    : QAbstractListModel(parent), m_roleNames(std::move(roleNames)) {}

int KeyedRowModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant KeyedRowModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Roles start at Qt::UserRole + 1, so that role is column 0; a role outside the row's values
    // gives an empty QVariant.
    const qsizetype column = role - (Qt::UserRole + 1);
    const QVariantList &values = m_rows[index.row()].values;
    return column >= 0 && column < values.size() ? values[column] : QVariant();
}

QHash<int, QByteArray> KeyedRowModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < m_roleNames.size(); ++i)
        names.insert(Qt::UserRole + 1 + int(i), m_roleNames[i]);
    return names;
}

void KeyedRowModel::setRows(const QList<Row> &rows) {
    const int before = count();
    QSet<QString> wanted;
    wanted.reserve(rows.size());
    for (const Row &row : rows)
        wanted.insert(row.key);
    // Walks backwards so that a removal does not shift the indexes still to be visited.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (wanted.contains(m_rows[i].key))
            continue;
        beginRemoveRows({}, int(i), int(i));
        m_rows.removeAt(i);
        endRemoveRows();
    }
    // Rows before i already match the new list; each step brings the next one into place.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        qsizetype found = -1;
        for (qsizetype j = i; j < m_rows.size(); ++j) {
            if (m_rows[j].key == row.key) {
                found = j;
                break;
            }
        }
        if (found < 0) {
            beginInsertRows({}, int(i), int(i));
            m_rows.insert(i, row);
            endInsertRows();
            continue;
        }
        if (found != i) {
            // The search starts at i, so a move only goes up and i is a valid target for both
            // calls. Going from A, B, C to C, A removes B, then moves C from 1 to 0.
            beginMoveRows({}, int(found), int(found), {}, int(i));
            m_rows.move(found, i);
            endMoveRows();
        }
        QList<int> changed;
        QVariantList &values = m_rows[i].values;
        for (qsizetype c = 0; c < row.values.size(); ++c) {
            if (c >= values.size() || values[c] != row.values[c])
                changed.append(Qt::UserRole + 1 + int(c));
        }
        // When the new row merely has fewer values, changed stays empty, which dataChanged defines
        // as all roles.
        if (!changed.isEmpty() || values.size() != row.values.size()) {
            values = row.values;
            emit dataChanged(index(int(i)), index(int(i)), changed);
        }
    }
    if (count() != before)
        emit countChanged();
}

} // namespace tovrin

#include "keyed_list_model.h"

#include <QSet>

namespace tovrin {

KeyedListModel::KeyedListModel(QList<QByteArray> roleNames, QObject *parent)
    : QAbstractListModel(parent), m_roleNames(std::move(roleNames)) {}

void KeyedListModel::setRows(QList<Row> rows) {
    const int before = count();
    QSet<QString> wanted;
    QList<Row> target;
    target.reserve(rows.size());
    for (Row &row : rows)
        if (!wanted.contains(row.key)) {
            wanted.insert(row.key);
            target.append(std::move(row));
        }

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

    for (qsizetype i = 0; i < target.size(); ++i) {
        if (i < m_rows.size() && m_rows[i].key == target[i].key) {
            // In place already.
        } else {
            qsizetype found = -1;
            for (qsizetype j = i + 1; j < m_rows.size(); ++j)
                if (m_rows[j].key == target[i].key) {
                    found = j;
                    break;
                }
            if (found >= 0) {
                beginMoveRows(QModelIndex(), int(found), int(found), QModelIndex(), int(i));
                m_rows.move(found, i);
                endMoveRows();
            } else {
                beginInsertRows(QModelIndex(), int(i), int(i));
                m_rows.insert(i, target[i]);
                endInsertRows();
                continue;
            }
        }
        if (m_rows[i].values != target[i].values) {
            m_rows[i].values = target[i].values;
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

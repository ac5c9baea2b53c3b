/*
 * Keeps a list of keyed rows and serves it to views, applying each new list as small changes
 * rather than a reset. setRows matches incoming rows to m_rows by key and edits m_rows inside the
 * begin and end calls Qt requires. The reading methods share one layout: the key sits at
 * Qt::UserRole and value i sits i + 1 above it.
 */
#include "project_list_model.h"

#include <QSet>

namespace tovrin {

ProjectListModel::ProjectListModel(QList<QByteArray> roleNames, QObject *parent)
    : QAbstractListModel(parent), m_roleNames(std::move(roleNames)) {}

int ProjectListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ProjectListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ProjectListEntry &row = m_rows.at(index.row());
    if (role == Qt::UserRole)
        return row.key;
    // Undoes the offset that roleNames applies: Qt::UserRole + 3 gives value 2. Built-in roles
    // such as Qt::DisplayRole come out negative and yield an empty variant.
    const int value = role - Qt::UserRole - 1;
    if (value < 0 || value >= row.values.size())
        return {};
    return row.values.at(value);
}

QHash<int, QByteArray> ProjectListModel::roleNames() const {
    QHash<int, QByteArray> names{{Qt::UserRole, QByteArrayLiteral("key")}};
    for (int i = 0; i < m_roleNames.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roleNames.at(i));
    return names;
}

QVariantMap ProjectListModel::get(const QString &key) const {
    for (const ProjectListEntry &row : m_rows) {
        if (row.key != key)
            continue;
        QVariantMap map{{QStringLiteral("key"), row.key}};
        for (int i = 0; i < m_roleNames.size() && i < row.values.size(); ++i)
            map.insert(QString::fromUtf8(m_roleNames.at(i)), row.values.at(i));
        return map;
    }
    return {};
}

QString ProjectListModel::keyAt(int row) const { return row >= 0 && row < m_rows.size() ? m_rows.at(row).key : QString(); }

// Keys must be unique within rows, since rows are matched by key alone. Going from A, B, C to C,
// A, D: B is removed, C moves from 1 to 0, A is kept and D is inserted at 2.
void ProjectListModel::setRows(const QList<ProjectListEntry> &rows) {
    const int before = int(m_rows.size());
    QSet<QString> wanted;
    wanted.reserve(rows.size());
    for (const ProjectListEntry &row : rows)
        wanted.insert(row.key);
    // Rows that leave go first, from the bottom so indices stay valid.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (wanted.contains(m_rows.at(i).key))
            continue;
        beginRemoveRows({}, i, i);
        m_rows.removeAt(i);
        endRemoveRows();
    }
    // Then place each wanted row at its index: keep, move up from below, or insert.
    for (int i = 0; i < rows.size(); ++i) {
        const ProjectListEntry &row = rows.at(i);
        if (i < m_rows.size() && m_rows.at(i).key == row.key) {
            if (m_rows.at(i).values != row.values) {
                m_rows[i].values = row.values;
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        int from = -1;
        // Rows above i are already in place, so the search starts below it and a move always goes
        // upward, which makes i a valid destination for beginMoveRows.
        for (int j = i + 1; j < m_rows.size(); ++j) {
            if (m_rows.at(j).key == row.key) {
                from = j;
                break;
            }
        }
        if (from >= 0) {
            beginMoveRows({}, from, from, {}, i);
            m_rows.move(from, i);
            endMoveRows();
            if (m_rows.at(i).values != row.values) {
                m_rows[i].values = row.values;
                emit dataChanged(index(i), index(i));
            }
        } else {
            beginInsertRows({}, i, i);
            m_rows.insert(i, row);
            endInsertRows();
        }
    }
    // Swapping one row for another leaves the count as it was, so nothing is announced then.
    if (before != m_rows.size())
        emit countChanged();
}

} // namespace tovrin

#include "features/tasks/presentation/task_row_model.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace tovrin {
namespace {

// Positions (into `sequence`) of one longest strictly increasing subsequence.
std::vector<qsizetype> longestIncreasing(const std::vector<qsizetype> &sequence) {
    std::vector<qsizetype> tailValues;
    std::vector<qsizetype> tailAt;
    std::vector<qsizetype> previous(sequence.size(), -1);
    for (qsizetype i = 0; i < qsizetype(sequence.size()); ++i) {
        const auto pos = std::lower_bound(tailValues.begin(), tailValues.end(), sequence[size_t(i)]) - tailValues.begin();
        if (pos > 0)
            previous[size_t(i)] = tailAt[size_t(pos - 1)];
        if (pos == qsizetype(tailValues.size())) {
            tailValues.push_back(sequence[size_t(i)]);
            tailAt.push_back(i);
        } else {
            tailValues[size_t(pos)] = sequence[size_t(i)];
            tailAt[size_t(pos)] = i;
        }
    }
    std::vector<qsizetype> result;
    for (qsizetype i = tailAt.empty() ? -1 : tailAt.back(); i >= 0; i = previous[size_t(i)])
        result.push_back(i);
    std::reverse(result.begin(), result.end());
    return result;
}

} // namespace

int TaskRowModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant TaskRowModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TaskRowData &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return row.title;
    case TaskIdRole: return row.id;
    case TaskKeyRole: return row.key;
    case DepthRole: return row.depth;
    case DoneRole: return row.done;
    case HasParentRole: return row.hasParent;
    case UnphasedRole: return row.unphased;
    case HasChildrenRole: return row.hasChildren;
    case ExpandedRole: return row.expanded;
    case LeavingRole: return row.leaving;
    case TagsRole: return row.tags;
    case ReminderLabelRole: return row.reminderLabel;
    case ReminderPastRole: return row.reminderPast;
    }
    return {};
}

QHash<int, QByteArray> TaskRowModel::roleNames() const {
    return {{TaskIdRole, "taskId"},         {TitleRole, "title"},       {TaskKeyRole, "taskKey"},
            {DepthRole, "depth"},           {DoneRole, "done"},         {HasParentRole, "hasParent"},
            {UnphasedRole, "unphased"},     {HasChildrenRole, "hasChildren"}, {ExpandedRole, "expanded"},
            {LeavingRole, "leaving"},       {TagsRole, "tags"},         {ReminderLabelRole, "reminderLabel"},
            {ReminderPastRole, "reminderPast"}};
}

int TaskRowModel::indexOf(const QString &taskId) const {
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == taskId)
            return int(i);
    return -1;
}

void TaskRowModel::apply(const QList<TaskRowData> &rows) {
    const int before = count();
    // Most deliveries change a row or two in place: then only data changes are needed.
    const bool sameOrder = std::equal(m_rows.cbegin(), m_rows.cend(), rows.cbegin(), rows.cend(),
                                      [](const TaskRowData &a, const TaskRowData &b) { return a.id == b.id; });
    if (!sameOrder)
        reorder(rows);
    // Data changes, as contiguous runs.
    for (qsizetype i = 0; i < rows.size();) {
        if (m_rows[i] == rows[i]) {
            ++i;
            continue;
        }
        qsizetype last = i;
        m_rows[i] = rows[i];
        while (last + 1 < rows.size() && !(m_rows[last + 1] == rows[last + 1])) {
            ++last;
            m_rows[last] = rows[last];
        }
        emit dataChanged(index(int(i)), index(int(last)));
        i = last + 1;
    }
    if (count() != before)
        emit countChanged();
}

void TaskRowModel::reorder(const QList<TaskRowData> &rows) {
    QHash<QString, qsizetype> target;
    target.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        target.insert(rows[i].id, i);

    // Removes, as contiguous runs from the end.
    for (qsizetype i = m_rows.size() - 1; i >= 0;) {
        if (target.contains(m_rows[i].id)) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first > 0 && !target.contains(m_rows[first - 1].id))
            --first;
        beginRemoveRows({}, int(first), int(i));
        m_rows.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    // Rows on a longest run that is already in the new order stay where they are; every other
    // row is moved (or inserted) right after its new predecessor, in the new order. No row is
    // ever placed after a predecessor other than its own, so the pairs end up adjacent.
    QHash<QString, qsizetype> current;
    current.reserve(m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        current.insert(m_rows[i].id, i);
    std::vector<qsizetype> oldPositions;
    std::vector<qsizetype> newIndexOfCommon;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto at = current.constFind(rows[i].id);
        if (at != current.cend()) {
            oldPositions.push_back(*at);
            newIndexOfCommon.push_back(i);
        }
    }
    QSet<QString> anchored;
    for (qsizetype k : longestIncreasing(oldPositions))
        anchored.insert(rows[newIndexOfCommon[size_t(k)]].id);

    // `cursor` is where rows[i - 1] sits; anchored rows are only ever found after it.
    qsizetype cursor = -1;
    for (qsizetype i = 0; i < rows.size();) {
        const QString &id = rows[i].id;
        if (anchored.contains(id)) {
            do
                ++cursor;
            while (m_rows[cursor].id != id);
            ++i;
            continue;
        }
        if (!current.contains(id)) {
            qsizetype last = i;
            while (last + 1 < rows.size() && !current.contains(rows[last + 1].id))
                ++last;
            const qsizetype destination = cursor + 1;
            beginInsertRows({}, int(destination), int(destination + last - i));
            for (qsizetype k = i; k <= last; ++k)
                m_rows.insert(destination + (k - i), rows[k]);
            endInsertRows();
            cursor = destination + (last - i);
            i = last + 1;
            continue;
        }
        const qsizetype destination = cursor + 1;
        const qsizetype from = indexOf(id);
        if (from != destination && from + 1 != destination) {
            beginMoveRows({}, int(from), int(from), {}, int(destination));
            m_rows.move(from, from < destination ? destination - 1 : destination);
            endMoveRows();
        }
        cursor = from < destination ? destination - 1 : destination;
        ++i;
    }
}

void TaskRowModel::updateLeaving(const std::function<bool(const QString &)> &isLeaving) {
    for (int i = 0; i < m_rows.size(); ++i) {
        const bool leaving = isLeaving(m_rows[i].id);
        if (m_rows[i].leaving == leaving)
            continue;
        m_rows[i].leaving = leaving;
        emit dataChanged(index(i), index(i), {LeavingRole});
    }
}

} // namespace tovrin

#pragma once

#include <QAbstractListModel>
#include <QList>

#include <functional>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// What one listed task row shows.
struct TaskRowData {
    QString id{};
    QString title{};
    QString key{};
    int depth = 0;
    bool done = false;
    bool hasParent = false;
    bool unphased = true;
    bool hasChildren = false;
    bool expanded = true;
    bool leaving = false;
    // The reminder chip's text; empty when the task shows none (no reminder, or done).
    QString reminderLabel{};
    // The reminder time has passed: the chip is muted.
    bool reminderPast = false;
    // {name, color} per tag, in the project's tag order.
    QVariantList tags{};

    bool operator==(const TaskRowData &) const = default;
};

// The listed task rows, keyed by task id. Each new list is applied as the fewest removes,
// inserts and moves plus data changes, never a reset, so a row's delegate (an edit in progress,
// a swipe, a completion transition) survives every delivery.
class TaskRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the task tree")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        TaskIdRole = Qt::UserRole + 1,
        TitleRole,
        TaskKeyRole,
        DepthRole,
        DoneRole,
        HasParentRole,
        UnphasedRole,
        HasChildrenRole,
        ExpandedRole,
        LeavingRole,
        TagsRole,
        ReminderLabelRole,
        ReminderPastRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<TaskRowData> &rows() const { return m_rows; }
    // The row of the task, or -1.
    Q_INVOKABLE int indexOf(const QString &taskId) const;

    // Ids must be unique within `rows`.
    void apply(const QList<TaskRowData> &rows);
    // Only the leaving flags change (a completion starts or is undone): one data change per row
    // whose flag differs, without rebuilding every row.
    void updateLeaving(const std::function<bool(const QString &taskId)> &isLeaving);

signals:
    void countChanged();

private:
    // Removes, inserts and moves rows until their ids follow `rows`.
    void reorder(const QList<TaskRowData> &rows);

    QList<TaskRowData> m_rows;
};

} // namespace tovrin

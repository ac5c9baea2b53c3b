#pragma once

#include "core/models/keyed_list_model.h"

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

// The listed task rows, keyed by task id, on the core keyed list: each new list reaches the
// view as the fewest row operations, never a reset, so a row's delegate (an edit in progress, a
// swipe, a completion transition) survives every delivery.
class TaskRowModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the task tree")
public:
    // In the order of the role names.
    enum Role {
        TaskIdRole = Qt::UserRole,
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

    explicit TaskRowModel(QObject *parent = nullptr);

    // The rows as the view reads them.
    QList<TaskRowData> shownRows() const;

    // Ids must be unique within `rows`.
    void apply(const QList<TaskRowData> &rows);
    // Only the leaving flags change (a completion starts or is undone): one data change per row
    // whose flag differs, without rebuilding every row.
    void updateLeaving(const std::function<bool(const QString &taskId)> &isLeaving);

private:
    QList<TaskRowData> m_data;
};

} // namespace tovrin

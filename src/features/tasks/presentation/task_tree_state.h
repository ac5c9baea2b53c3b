#pragma once

#include "core/enums/shared_enums.h"
#include "features/tasks/domain/task.h"
#include "features/tasks/domain/task_repository.h"
#include "features/tasks/domain/task_tag.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tovrin {

// Everything the project page shows of one project's task tree, replaced whole on every change.
struct TaskTreeState {
    ViewStatus status = ViewStatus::loading;
    // Display order, done tasks included.
    QList<Task> tasks{};
    QList<TaskTag> tags{};
    TaskTagLinks tagIdsByTask{};
    // Empty: no tag filter.
    QSet<QString> tagFilter{};
    std::optional<QString> phaseFilter{};
    bool unfiledOnly = false;
    bool showDone = false;
    // Parent of the composer's next task; none for the top level.
    std::optional<QString> composingUnder{};
    std::optional<QString> draggingTaskId{};
    // A task just added, for the page to scroll to.
    std::optional<QString> scrollTargetTaskId{};
    QSet<QString> collapsedTaskIds{};
    QSet<QString> composerTagIds{};
    std::optional<QString> composerPhaseId{};
    // Done tasks still listed while their rows finish the completion transition.
    QSet<QString> leavingTaskIds{};
    // Leaving tasks that were reopened: still listed until the task list says they are open
    // again, so the row never blinks out in between.
    QSet<QString> reopeningTaskIds{};
    double savedScrollOffset = 0.0;
    // What the reminder chips are read against; moved on by the page's clock.
    QDateTime now = QDateTime::currentDateTime();
    // A sentence for the page to show once.
    std::optional<QString> error{};

    // The listed rows: the done rule, then the phase or unfiled filter, the tag filter, and
    // nothing inside a collapsed subtree.
    QList<Task> visible() const;
    qsizetype openCount() const;
    qsizetype doneCount() const { return tasks.size() - openCount(); }
    std::optional<Task> taskById(const QString &id) const;
    std::optional<Task> draggingTask() const;
    bool isExpanded(const QString &taskId) const { return !collapsedTaskIds.contains(taskId); }
    bool hasChildren(const QString &taskId) const;
    QList<TaskTag> tagsFor(const QString &taskId) const;
    bool isLeaving(const QString &taskId) const { return leavingTaskIds.contains(taskId); }
};

} // namespace tovrin

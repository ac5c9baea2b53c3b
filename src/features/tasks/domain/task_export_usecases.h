#pragma once

#include "features/tasks/domain/phase_order_usecases.h"
#include "features/tasks/domain/task.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tovrin {

// The plain-text export of a project's tasks, which a developer reads to name task ids in
// commit messages. Stateless.
class TaskExportUsecases {
public:
    struct Group {
        QString heading;
        QList<Task> tasks;
    };

    // All tasks without a phase id, else those whose phase is that one, in the given order.
    static QList<Task> selection(const std::optional<QString> &phaseId, const QList<Task> &tasks);
    // "tvk-tasks-2026-03-07.txt", or "tvk-launch-beta-tasks-2026-03-07.txt" for one phase.
    static QString fileName(const QDateTime &now, const std::optional<QString> &phaseLabel, const QString &projectKey);
    static QString build(const QList<Task> &allTasks, const QDateTime &now, const std::optional<QString> &phaseLabel,
                         const QList<PhaseRef> &phases, const QString &projectKey, const QString &projectName,
                         const QList<Task> &selection);

    static QString instructions(const QString &exampleId);
    static QList<Group> grouped(const QList<Task> &selection, const QList<PhaseRef> &phases);
    static QString entry(const Task &task, bool showDone, int depth, const std::optional<QString> &note);
    static std::optional<QString> parentNote(const Task &task, const QSet<QString> &groupIds,
                                             const QHash<QString, Task> &tasksById,
                                             const QHash<QString, QString> &labelsByPhaseId);
};

// What goes into a zip export besides the files.
struct ExportManifest {
    QString text;
    QString fileName;
    QList<Task> selection;
};

class ProjectFileExportUsecases {
public:
    static ExportManifest manifest(const QList<Task> &tasks, const QDateTime &now, const std::optional<QString> &phaseId,
                                   const std::optional<QString> &phaseLabel, const QList<PhaseRef> &phases,
                                   const QString &projectKey, const QString &projectName);
};

} // namespace tovrin

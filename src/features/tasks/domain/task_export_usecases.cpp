/*
 * Builds the text of a task export and the name of its file. The text is a header, the id
 * instructions and then the tasks by phase: grouped puts them under headings, entry prints one
 * task, and parentNote names a parent that the same group does not show. A subtask is indented
 * under the ancestors in its own group, so indent and note together tell its place. The time comes
 * in as an argument, so text and file name can carry the same date.
 * ProjectFileExportUsecases::manifest runs selection, build and fileName in one go.
 */
#include "features/tasks/domain/task_export_usecases.h"

#include "core/utils/formatters.h"
#include "features/tasks/domain/attachment_usecases.h"

namespace tovrin {

namespace {

const QChar kNewline = u'\n';

// Cuts white space at the end only, so the indentation inside notes survives; a carriage return
// left by a CRLF line break goes too.
QString rightTrimmed(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

} // namespace

QList<Task> TaskExportUsecases::selection(const std::optional<QString> &phaseId, const QList<Task> &tasks) {
    if (!phaseId)
        return tasks;
    QList<Task> selected;
    for (const Task &task : tasks) {
        if (task.scopePhaseId() == phaseId)
            selected.append(task);
    }
    return selected;
}

QString TaskExportUsecases::fileName(const QDateTime &now, const std::optional<QString> &phaseLabel,
                                     const QString &projectKey) {
    // Only letters, digits and dashes reach the file name, whatever a synced key holds.
    QString key = AttachmentUsecases::slug(projectKey);
    if (key.isEmpty())
        key = QStringLiteral("project");
    QString name = key + u'-';
    if (phaseLabel) {
        const QString phase = AttachmentUsecases::slug(*phaseLabel);
        // A label whose slug is empty is dropped whole; adding its dash anyway would give
        // tvk--tasks.
        if (!phase.isEmpty())
            name += phase + u'-';
    }
    return name + QStringLiteral("tasks-") + now.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
}

QString TaskExportUsecases::instructions(const QString &id) {
    const QString q = QStringLiteral("\"");
    // As wide as the number prefix, which is two spaces, a digit, a dot and a space, so wrapped
    // lines align under the text.
    const QString five = QStringLiteral("     ");
    const QStringList lines{
        QStringLiteral("HOW TO USE THESE IDS"),
        QString(),
        QStringLiteral("Each task below begins with its id, like ") + id + QStringLiteral(". Tasks are grouped under the"),
        QStringLiteral("scope and phase they belong to, shown as [ scope • phase ]."),
        QString(),
        QStringLiteral("  1. Put the id of the task you finished in the commit message. Naming it is"),
        five + QStringLiteral("enough to close the task — ") + q + id + QStringLiteral(" fix the sign-in loader") + q +
            QStringLiteral(" closes"),
        five + id + QStringLiteral(". Closing words read naturally and work too: ") + q + QStringLiteral("fixes ") + id +
            q + u'.',
        QString(),
        QStringLiteral("  2. To record a commit against a task WITHOUT closing it, write ") + q + QStringLiteral("refs"),
        five + id + q + QStringLiteral(" or ") + q + QStringLiteral("part of ") + id + q +
            QStringLiteral(". Use this for work in progress."),
        QString(),
        QStringLiteral("  3. Only commits on the repository's default branch close anything. On any"),
        five + QStringLiteral("other branch the commit is filed against the task as evidence and the task"),
        five + QStringLiteral("stays open until the branch is merged — at which point it closes."),
        QString(),
        QStringLiteral("  4. One commit may name several ids. Each is handled on its own."),
        QString(),
        QStringLiteral("  5. Use only the ids listed in this file. An id for a task that does not exist"),
        five + QStringLiteral("is ignored, and a made-up id silently does nothing."),
    };
    QString text;
    for (const QString &line : lines)
        text += line + kNewline;
    return text;
}

// Groups follow the order of phases, tasks keep the order of the selection, and empty groups are
// dropped. With phases A and B and tasks t1 in A, t2 in a phase not listed and t3 in none, the
// result is A with t1, then No phase with t2 and t3.
QList<TaskExportUsecases::Group> TaskExportUsecases::grouped(const QList<Task> &selection, const QList<PhaseRef> &phases) {
    QList<Group> groups;
    QSet<QString> phaseIds;
    for (const PhaseRef &phase : phases) {
        phaseIds.insert(phase.id);
        Group group{phase.pickerLabel(), {}};
        for (const Task &task : selection) {
            if (task.scopePhaseId() == phase.id)
                group.tasks.append(task);
        }
        if (!group.tasks.isEmpty())
            groups.append(std::move(group));
    }
    Group unphased{QStringLiteral("No phase"), {}};
    for (const Task &task : selection) {
        // A task of an unknown phase is collected here as well, or it would vanish from the export
        // while the header still counted it.
        if (!task.scopePhaseId() || !phaseIds.contains(*task.scopePhaseId()))
            unphased.tasks.append(task);
    }
    if (!unphased.tasks.isEmpty())
        groups.append(std::move(unphased));
    return groups;
}

// At depth 1 a finished task prints as two spaces, its key, two spaces, [done], the title and the
// note in brackets. Its own notes follow six spaces in, and a blank line ends the entry.
QString TaskExportUsecases::entry(const Task &task, bool showDone, int depth, const std::optional<QString> &note) {
    const QString indent(depth * 2, u' ');
    QString text = indent + task.key() + QStringLiteral("  ");
    if (showDone && task.isDone())
        text += QStringLiteral("[done] ");
    text += task.title();
    if (note)
        text += QStringLiteral("  (") + *note + u')';
    text += kNewline;
    const QString notes = task.notes().value_or(QString()).trimmed();
    if (!notes.isEmpty()) {
        for (const QString &piece : notes.split(kNewline))
            text += indent + QStringLiteral("    ") + rightTrimmed(piece) + kNewline;
    }
    return text + kNewline;
}

std::optional<QString> TaskExportUsecases::parentNote(const Task &task, const QSet<QString> &groupIds,
                                                      const QHash<QString, Task> &tasksById,
                                                      const QHash<QString, QString> &labelsByPhaseId) {
    // A parent in the same group is shown by the indent already, so only one from elsewhere needs
    // a note.
    if (!task.parentId() || groupIds.contains(*task.parentId()))
        return std::nullopt;
    const auto parent = tasksById.constFind(*task.parentId());
    if (parent == tasksById.constEnd())
        return std::nullopt;
    QString note = QStringLiteral("under ") + parent->key();
    if (parent->scopePhaseId()) {
        const auto label = labelsByPhaseId.constFind(*parent->scopePhaseId());
        if (label != labelsByPhaseId.constEnd())
            note += QStringLiteral(", in ") + *label;
    }
    return note;
}

QString TaskExportUsecases::build(const QList<Task> &allTasks, const QDateTime &now,
                                  const std::optional<QString> &phaseLabel, const QList<PhaseRef> &phases,
                                  const QString &projectKey, const QString &projectName, const QList<Task> &selection) {
    const qsizetype count = selection.size();
    QString text = projectName + QStringLiteral(" (") + projectKey + QStringLiteral(")") + kNewline;
    text += QString::number(count) + (count == 1 ? QStringLiteral(" task") : QStringLiteral(" tasks")) +
            QStringLiteral(" · exported from Tovrin on ") + Formatters::date(now) + QStringLiteral(" at ") +
            Formatters::time(now) + kNewline;
    if (phaseLabel)
        text += QStringLiteral("Showing: phase \"") + *phaseLabel + u'"' + kNewline;
    text += kNewline;
    // The example id is a real one from the list where possible; an empty selection falls back to
    // the project key with -42.
    text += instructions(selection.isEmpty() ? projectKey + QStringLiteral("-42") : selection.first().key());
    text += kNewline;
    text += QStringLiteral("TASKS") + kNewline + kNewline;
    if (selection.isEmpty())
        return text + QStringLiteral("Nothing matched the current filters.") + kNewline;

    QHash<QString, Task> tasksById;
    // All tasks go in, not just the selection, so a parent that was filtered out can still be
    // named. Without a full list the selection has to do.
    for (const Task &task : allTasks.isEmpty() ? selection : allTasks)
        tasksById.insert(task.id(), task);
    QHash<QString, QString> labelsByPhaseId;
    for (const PhaseRef &phase : phases)
        labelsByPhaseId.insert(phase.id, phase.pickerLabel());

    for (const Group &group : grouped(selection, phases)) {
        text += QStringLiteral("[ ") + group.heading + QStringLiteral(" ]") + kNewline + kNewline;
        QSet<QString> groupIds;
        for (const Task &task : group.tasks)
            groupIds.insert(task.id());
        for (const Task &task : group.tasks) {
            // Counts the ancestors met while climbing inside the group. With A above B above C, C
            // climbs to B and A and gets depth 2, thus four spaces; if B is in another group the
            // climb stops at once and C stays at depth 0 with a note. Tasks print in selection
            // order, so the tree reads well only when parents come before their children.
            int depth = 0;
            QSet<QString> visited;
            for (std::optional<QString> up = task.parentId(); up && groupIds.contains(*up) && tasksById.contains(*up);
                 up = tasksById.value(*up).parentId()) {
                // A broken path from sync could loop; a task is counted once.
                if (visited.contains(*up))
                    break;
                visited.insert(*up);
                ++depth;
            }
            text += entry(task, true, depth, parentNote(task, groupIds, tasksById, labelsByPhaseId));
        }
    }
    return text;
}

// phaseId picks the tasks while phaseLabel only shapes the text and the file name, so both must
// describe the same phase. The full task list still goes to build, for naming parents outside the
// selection.
ExportManifest ProjectFileExportUsecases::manifest(const QList<Task> &tasks, const QDateTime &now,
                                                   const std::optional<QString> &phaseId,
                                                   const std::optional<QString> &phaseLabel,
                                                   const QList<PhaseRef> &phases, const QString &projectKey,
                                                   const QString &projectName) {
    const QList<Task> selected = TaskExportUsecases::selection(phaseId, tasks);
    return {TaskExportUsecases::build(tasks, now, phaseLabel, phases, projectKey, projectName, selected),
            TaskExportUsecases::fileName(now, phaseLabel, projectKey), selected};
}

} // namespace tovrin

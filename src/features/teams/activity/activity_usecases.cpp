/*
 * Builds the project timeline out of commit links, tasks, phases and versions, and supplies its
 * texts. compose first picks out the commits that closed a known task, so that such a task is
 * shown through its commits and not a second time as a plain closure. It then collects the dated
 * events of all four sources, sorts them newest first and cuts the list to the maximum.
 */
#include "features/teams/activity/activity_usecases.h"

#include <QSet>

#include <algorithm>

namespace tovrin {

QList<ActivityEvent> ActivityUsecases::compose(const QList<CommitLink> &links, const QList<ScopePhase> &phases,
                                               const QHash<QString, QString> &taskTitles, const QList<Task> &tasks,
                                               const QList<ProjectVersion> &versions) {
    QList<ActivityEvent> events;
    QList<const CommitLink *> closing;
    QSet<QString> closedByCommit;
    // Only closing links whose task is in taskTitles count. Two commits closing the same task give
    // two commit events, while the set holds that task's id once.
    for (const CommitLink &link : links)
        if (link.action == CommitAction::close && taskTitles.contains(link.taskId)) {
            closing.append(&link);
            closedByCommit.insert(link.taskId);
        }
    for (const Task &task : tasks) {
        // A done task without a completion time has no place on the timeline and is left out.
        if (!task.isDone() || !task.completedAt() || closedByCommit.contains(task.id()))
            continue;
        QString detail = task.key();
        // A missing or blank name adds nothing: the detail is "KEY-1" alone, or "KEY-1 · closed by
        // Name" when a name is left after trimming.
        const QString closer = task.completedByName().value_or(QString()).trimmed();
        if (!closer.isEmpty())
            detail += QStringLiteral(" · closed by ") + closer;
        events.append({ActivityKind::taskClosed, *task.completedAt(), task.title(), detail});
    }
    // The event is dated by when the commit was authored, not by the task's completion time, and
    // takes its title from the task.
    for (const CommitLink *link : closing)
        events.append({ActivityKind::commitEvidence, link->authoredAt, taskTitles.value(link->taskId), committed(*link)});
    for (const ScopePhase &phase : phases)
        if (phase.finishedAt())
            events.append({ActivityKind::phaseFinished, *phase.finishedAt(), phase.name(), std::nullopt});
    for (const ProjectVersion &version : versions)
        if (version.releasedAt())
            events.append({ActivityKind::versionReleased, *version.releasedAt(), version.displayName(), std::nullopt});
    std::stable_sort(events.begin(), events.end(), [](const ActivityEvent &a, const ActivityEvent &b) { return a.time > b.time; });
    // Cutting after the sort drops the oldest events: of 75 collected, the 60 newest remain.
    if (events.size() > kMaxEvents)
        events.resize(kMaxEvents);
    return events;
}

QString ActivityUsecases::committed(const CommitLink &link) {
    QString text = link.shortSha() + QStringLiteral(" closed ") + link.taskKey;
    const QString author = link.authorName.value_or(QString()).trimmed();
    if (!author.isEmpty())
        text += QStringLiteral(" · ") + author;
    return text;
}

QString ActivityUsecases::kindLabel(ActivityKind kind) {
    switch (kind) {
    case ActivityKind::taskClosed: return QStringLiteral("Task closed");
    case ActivityKind::commitEvidence: return QStringLiteral("Commit");
    case ActivityKind::phaseFinished: return QStringLiteral("Phase finished");
    case ActivityKind::versionReleased: break;
    }
    return QStringLiteral("Released");
}

} // namespace tovrin

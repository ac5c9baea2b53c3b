#pragma once

#include "features/repos/domain/repo_connection.h"
#include "features/scopes/domain/project_version.h"
#include "features/scopes/domain/scope_phase.h"
#include "features/tasks/domain/task.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tovrin {

enum class ActivityKind { taskClosed, commitEvidence, phaseFinished, versionReleased };

struct ActivityEvent {
    ActivityKind kind = ActivityKind::taskClosed;
    QDateTime time;
    QString title;
    std::optional<QString> detail;
    bool operator==(const ActivityEvent &) const = default;
};

// The project timeline: what closed, shipped and finished, newest first.
class ActivityUsecases {
public:
    static constexpr int kMaxEvents = 60;

    // Events of equal time keep the order in which they were collected (closed tasks, commits,
    // phases, versions), so the list is the same on every load.
    static QList<ActivityEvent> compose(const QList<CommitLink> &links, const QList<ScopePhase> &phases,
                                        const QHash<QString, QString> &taskTitles, const QList<Task> &tasks,
                                        const QList<ProjectVersion> &versions);
    // "abc1234 closed KEY-1 · Author".
    static QString committed(const CommitLink &link);
    // "Task closed", "Commit", "Phase finished", "Released".
    static QString kindLabel(ActivityKind kind);

    ActivityUsecases() = delete;
};

} // namespace tovrin

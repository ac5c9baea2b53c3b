#pragma once

#include "core/enums/shared_enums.h"
#include "core/providers/provider_container.h"
#include "features/projects/domain/project.h"
#include "features/tasks/domain/task.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

// What the projects list reads of one focus session.
struct FocusSessionSpan {
    QString projectId{};
    QDateTime startedAt{};
    // Absent while the session runs.
    std::optional<QDateTime> endedAt{};
};

// Where the projects list gets focus sessions and the health rule from.
class ProjectHealthSource {
public:
    using SessionsHandler = std::function<void(const QList<FocusSessionSpan> &)>;
    using ErrorHandler = std::function<void(const QString &)>;

    virtual ~ProjectHealthSource() = default;
    // Follows all focus sessions, newest start first, while `context` lives.
    virtual void watchSessions(QObject *context, SessionsHandler onSessions, ErrorHandler onError) = 0;
    // Pure; never fails.
    virtual ProjectHealth healthOf(const QDateTime &now, const Project &project,
                                   const QList<FocusSessionSpan> &sessions, const QList<Task> &tasks) const = 0;
};

// Until focus sessions are kept: no sessions, moving for an active project, resting otherwise.
class RestingHealthSource : public ProjectHealthSource {
public:
    void watchSessions(QObject *, SessionsHandler, ErrorHandler) override {}
    ProjectHealth healthOf(const QDateTime &, const Project &project, const QList<FocusSessionSpan> &,
                           const QList<Task> &) const override {
        return project.status() == ProjectStatus::active ? ProjectHealth::moving : ProjectHealth::resting;
    }
};

extern const Provider<ProjectHealthSource> projectHealthSourceProvider;

} // namespace tovrin

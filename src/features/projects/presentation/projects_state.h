#pragma once

#include "core/enums/shared_enums.h"
#include "features/projects/domain/project.h"
#include "features/projects/domain/project_repository.h"
#include "features/projects/domain/project_tag.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovrin {

// Per project: tasks not done and tasks done. A project without an entry counts as (0, 0).
struct ProjectTaskSummary {
    int openCount = 0;
    int doneCount = 0;
    bool operator==(const ProjectTaskSummary &) const = default;
};

// Everything the projects screen, the project editor and the tag catalog manager show. A value:
// the notifier replaces it whole.
struct ProjectsState {
    static constexpr int kWipCap = 3;

    ViewStatus status = ViewStatus::loading;
    // Sort order, then creation time.
    QList<Project> projects{};
    int wipCap = kWipCap;
    QHash<QString, ProjectTaskSummary> taskSummaryByProject{};
    bool isReordering = false;
    QHash<QString, ProjectHealth> healthByProject{};
    ProjectTagsByProject tagsByProject{};
    // Empty: no tag filtering.
    QSet<QString> tagFilter{};
    // Catalog order.
    QList<ProjectTag> tagCatalog{};
    // Absent: all statuses. Starts at active.
    std::optional<ProjectStatus> filter = ProjectStatus::active;
    // The last failure or refusal; only a new list of projects clears it.
    std::optional<QString> error{};

    QList<Project> active() const;
    // The status filter and then the tag filter, in list order.
    QList<Project> filtered() const;
    bool isOverWipCap() const { return active().size() > kWipCap; }
    std::optional<Project> byId(const QString &id) const;
    QSet<QString> tagsFor(const QString &projectId) const { return tagsByProject.value(projectId); }
    ProjectTaskSummary taskSummaryFor(const QString &projectId) const { return taskSummaryByProject.value(projectId); }
    // Before any health is computed: moving for an active project, resting otherwise.
    ProjectHealth healthFor(const Project &project) const;
    // Empty catalog: the starters, then every project tag ascending. Otherwise the catalog in its
    // order, then the project tags it lacks, ascending.
    QStringList availableTags() const;
    // How many projects carry the tag.
    int usageCount(const QString &tagName) const;
};

} // namespace tovrin

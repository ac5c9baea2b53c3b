/*
 * Answers the screens' questions about a ProjectsState by walking its lists and maps on each call.
 * Nothing is cached, so a result reflects the fields as they stand at that moment. Projects come
 * out in the order of `projects`, whereas tag names are gathered from hashes and have no order of
 * their own.
 */
#include "projects_state.h"

#include "features/projects/domain/project_tag_usecases.h"

#include <algorithm>

namespace tovrin {

QList<Project> ProjectsState::active() const {
    QList<Project> out;
    for (const Project &p : projects)
        if (p.status() == ProjectStatus::active)
            out.append(p);
    return out;
}

QList<Project> ProjectsState::filtered() const {
    QList<Project> out;
    for (const Project &p : projects) {
        if (filter && p.status() != *filter)
            continue;
        if (!ProjectTagUsecases::matches(tagFilter, tagsFor(p.id())))
            continue;
        out.append(p);
    }
    return out;
}

std::optional<Project> ProjectsState::byId(const QString &id) const {
    for (const Project &p : projects)
        if (p.id() == id)
            return p;
    return std::nullopt;
}

ProjectHealth ProjectsState::healthFor(const Project &project) const {
    // An entry wins whatever the project's status; the status decides only while there is none.
    if (auto it = healthByProject.constFind(project.id()); it != healthByProject.constEnd())
        return *it;
    return project.status() == ProjectStatus::active ? ProjectHealth::moving : ProjectHealth::resting;
}

QStringList ProjectsState::availableTags() const {
    QStringList gathered;
    for (const QSet<QString> &names : tagsByProject)
        for (const QString &name : names)
            gathered.append(name);
    gathered = ProjectTagUsecases::sanitize(gathered);
    if (tagCatalog.isEmpty())
        return ProjectTagUsecases::availableFrom(gathered);
    QStringList out;
    QSet<QString> inCatalog;
    for (const ProjectTag &tag : tagCatalog) {
        out.append(tag.name());
        inCatalog.insert(tag.name());
    }
    QStringList rest;
    for (const QString &name : gathered)
        if (!inCatalog.contains(name))
            rest.append(name);
    // Sorted because the names were gathered from hashes. With a catalog of work, home and
    // gathered tags home, art, only art is left here, and the result is work, home, art.
    std::sort(rest.begin(), rest.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    return out + rest;
}

int ProjectsState::usageCount(const QString &tagName) const {
    int count = 0;
    // Names are a set per project, so one project adds at most 1.
    for (const QSet<QString> &names : tagsByProject)
        if (names.contains(tagName))
            ++count;
    return count;
}

} // namespace tovrin

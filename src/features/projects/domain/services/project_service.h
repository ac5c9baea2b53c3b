#pragma once

#include "features/projects/domain/reserved_task_key.h"

#include "features/projects/domain/project_repository.h"
#include "features/projects/project_roles_snapshot.h"

#include <QColor>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace tovrin {

// A call that the current data does not allow, such as reserving a number of a project that
// does not exist.
class ProjectStateError : public std::runtime_error {
public:
    explicit ProjectStateError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The one entry to projects and the project tag catalog: adds ids, times, derived keys, the tag
// catalog's rules and the starter catalog to the repository. Every operation is awaited on the
// UI thread while the database works on its own thread; failures of the store reach the caller.
class ProjectService {
public:
    explicit ProjectService(std::shared_ptr<ProjectRepository> repository, ProjectClock clock = {});

    // The roles every write below checks; without them every project may be changed.
    void setRoles(std::shared_ptr<ProjectRolesSnapshot> roles) { m_roles = std::move(roles); }
    const std::shared_ptr<ProjectRolesSnapshot> &roles() const { return m_roles; }
    // Why the user may not delete the project (view-only, shared and not theirs, or the account
    // has it and the roles are not known yet); nothing when they may.
    std::optional<QString> deleteRefusal(const QString &id, bool fromAccount = true) const;
    std::shared_ptr<db::QueryStream<QSet<QString>>> watchFromAccount() { return m_repository->watchFromAccount(); }
    // The user's role on the project when it is shared; nothing for a project of their own.
    std::optional<ProjectRole> roleOn(const QString &id) const;
    // The refusal of a change to a project the user may not change (view-only, or the access
    // ended and it is still here); nothing when they may.
    std::optional<QString> writeRefusal(const QString &id) const;
    // The access ended and the project is still on this device, read-only.
    bool accessEnded(const QString &id) const;
    // A sync took the project to the account, so the account's roles decide what may change in it.
    QCoro::Task<bool> isFromAccount(QString id) { return m_repository->isFromAccount(std::move(id)); }

    std::shared_ptr<db::QueryStream<QList<Project>>> watchAll() { return m_repository->watchAll(); }
    QCoro::Task<std::optional<Project>> findById(QString id) { return m_repository->findById(std::move(id)); }
    QCoro::Task<QList<Project>> fetchAll() { return m_repository->fetchAll(); }

    // A new active project with a key derived from the name, unique among all projects, placed
    // after them. The name is trimmed, not validated; a blank description is stored as none.
    // The tags (invalid names dropped) are stored with the row in one write: when they cannot
    // be, no project is left behind.
    QCoro::Task<Project> create(QColor color, QString description, QString name, QStringList tags = {});
    // Writes the given changes (stamped with the current time) onto the row as it is now: only
    // fields that differ from the stored row are written, so what sync changed meanwhile in other
    // fields stays. Returns whether anything was written; a missing project writes nothing.
    QCoro::Task<bool> update(QString id, Project::Changes changes);
    // The same for an editor: the changes are the fields of `edited` that differ from `opened`,
    // the project as the editor first showed it.
    QCoro::Task<bool> update(Project opened, Project edited);
    // Nothing for a missing project; the sort order stays.
    QCoro::Task<void> setStatus(QString id, ProjectStatus status);
    // Writes the new places of the projects the user may change; view-only ones keep theirs.
    QCoro::Task<void> reorder(QList<Project> projects);
    // Fails with ProjectStateError for a view-only project, for a shared one the user does not
    // own, and for one the account has while the roles are unknown: its children's deletions
    // would reach the account while the project stays.
    QCoro::Task<void> deleteProject(QString id);

    // The project's next task number and its key, reserved in one transaction. Fails with
    // ProjectStateError "No project <id>" when the project does not exist.
    QCoro::Task<ReservedTaskKey> reserveTaskKey(QString projectId);

    std::shared_ptr<db::QueryStream<ProjectTagsByProject>> watchTags() { return m_repository->watchTags(); }
    // Invalid names are dropped silently; the others get their catalog entries first.
    QCoro::Task<void> setTags(QString projectId, QStringList names);
    // What an editor changed: the names added to and removed from the tags it opened with. Tags
    // another device added or removed meanwhile stay as they are.
    QCoro::Task<void> changeTags(QString projectId, QStringList opened, QStringList selected);

    std::shared_ptr<db::QueryStream<QList<ProjectTag>>> watchTagCatalog() { return m_repository->watchTagCatalog(); }
    // The starters on an empty catalog; then, always, the colour repair.
    QCoro::Task<void> ensureStarterCatalog();
    // The catalog entry of the normalised name, created after the others when missing; nothing
    // for an invalid name.
    QCoro::Task<std::optional<ProjectTag>> createTag(QString name);
    // True when the tag carries the new name afterwards. False, writing nothing, for an invalid
    // name, for a tag that no longer exists and for a name that another entry or a project
    // carrying the tag already has; the caller tells the user with ProjectTagUsecases::alreadyExists.
    // View-only projects keep the tag under its old name.
    QCoro::Task<bool> renameTag(ProjectTag tag, QString newName);
    // View-only projects keep the tag.
    QCoro::Task<void> deleteTag(QString id);
    QCoro::Task<void> reorderTags(QStringList ids) { return m_repository->reorderTags(std::move(ids)); }

private:
    QSet<QString> viewOnly() const;

    std::shared_ptr<ProjectRepository> m_repository;
    std::shared_ptr<ProjectRolesSnapshot> m_roles;
    ProjectClock m_clock;
};

} // namespace tovrin

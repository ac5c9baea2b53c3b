/*
 * Turns project and tag requests into repository calls, filling in ids, times, keys and positions
 * on the way. Names pass through the tag rules first, and missing catalog entries are created
 * before tags are attached to a project. Writes that can touch several projects hand the view-only
 * ids to the repository, while deleting a project is refused here before the write starts. The
 * role snapshot is optional shared state: without it the role checks refuse nothing up front.
 * Exceptions are not caught here, so they travel to whoever awaits the task.
 */
#include "features/projects/domain/services/project_service.h"

#include "core/db/sql_value.h"
#include "features/projects/domain/project_tag_usecases.h"
#include "features/projects/domain/project_usecases.h"
#include "features/projects/project_write_block.h"

#include <QUuid>

#include <algorithm>

namespace tovrin {

namespace {

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace

// An empty clock falls back to the database's current time. Passing another one lets the caller
// decide the timestamps that create and update write.
ProjectService::ProjectService(std::shared_ptr<ProjectRepository> repository, ProjectClock clock)
    : m_repository(std::move(repository)), m_clock(clock ? std::move(clock) : ProjectClock(&db::currentStoredTime)) {}

QCoro::Task<Project> ProjectService::create(QColor color, QString description, QString name, QStringList tags) {
    const QStringList validTags = ProjectTagUsecases::sanitize(tags);
    // The calls are awaited one after another because createTag reads the catalog afresh each
    // time: a second new tag sees the first and takes the next sort order.
    for (const QString &tag : validTags) {
        auto ensure = createTag(tag);
        co_await ensure;
    }
    auto fetch = m_repository->fetchAll();
    const QList<Project> existing = co_await fetch;
    // Every project's key stays taken, whatever its status.
    QSet<QString> taken;
    for (const Project &project : existing)
        taken.insert(project.key());
    const QDateTime now = m_clock();
    const QString trimmedDescription = description.trimmed();
    // The key comes from the untrimmed name, which makes no difference, since spaces only separate
    // words in deriveKey. Numbering starts at 1, and the sort order is the count of existing
    // projects: with three present, the new one gets 3.
    Project project({.id = newId(),
                     .key = ProjectUsecases::deriveKey(name, taken),
                     .name = name.trimmed(),
                     .description = trimmedDescription.isEmpty() ? std::nullopt : std::optional(trimmedDescription),
                     .color = color,
                     .status = ProjectStatus::active,
                     .targetDate = std::nullopt,
                     .nextTaskNumber = 1,
                     .sortOrder = existing.size(),
                     .createdAt = now,
                     .updatedAt = now});
    auto insert = m_repository->create(project, validTags);
    co_await insert;
    co_return project;
}

QCoro::Task<bool> ProjectService::update(QString id, Project::Changes changes) {
    // Overwrites a time the caller may have set, so the stamp always comes from the service's
    // clock.
    changes.updatedAt = m_clock();
    auto write = m_repository->update(std::move(id), std::move(changes));
    co_return co_await write;
}

QCoro::Task<bool> ProjectService::update(Project opened, Project edited) {
    // Fields left unset here mean "unchanged". If the editor changed nothing, the other overload
    // still runs, with only the time stamp set.
    Project::Changes changes;
    if (edited.name() != opened.name())
        changes.name = edited.name();
    if (edited.colorValue() != opened.colorValue())
        changes.color = edited.color();
    if (edited.description() != opened.description())
        changes.description = edited.description();
    if (edited.status() != opened.status())
        changes.status = edited.status();
    auto write = update(opened.id(), std::move(changes));
    co_return co_await write;
}

QCoro::Task<void> ProjectService::setStatus(QString id, ProjectStatus status) {
    auto write = update(std::move(id), {.status = status});
    co_await write;
}

// The empty set without roles means that reorder, deleteTag and renameTag hold back no project.
QSet<QString> ProjectService::viewOnly() const {
    return m_roles ? TeamUsecases::viewOnlyProjects(m_roles->roles()) : QSet<QString>();
}

QCoro::Task<void> ProjectService::reorder(QList<Project> projects) {
    QStringList ids;
    ids.reserve(projects.size());
    // The position in the list is the message: the repository receives only ids, in the wanted
    // order, and no sort numbers.
    for (const Project &project : projects)
        ids.append(project.id());
    auto write = m_repository->reorder(std::move(ids), viewOnly());
    co_await write;
}

std::optional<ProjectRole> ProjectService::roleOn(const QString &id) const {
    return m_roles ? TeamUsecases::roleIn(m_roles->roles(), id) : std::nullopt;
}

std::optional<QString> ProjectService::writeRefusal(const QString &id) const {
    return m_roles ? m_roles->refusal(id) : std::nullopt;
}

bool ProjectService::accessEnded(const QString &id) const { return m_roles && m_roles->ended().contains(id); }

std::optional<QString> ProjectService::deleteRefusal(const QString &id, bool fromAccount) const {
    // The order decides which reason the user sees: first the general write refusal, then roles
    // not yet read, then ownership. Unknown roles block only a project that the account has, which
    // is why the caller passes fromAccount.
    const std::optional<ProjectRoles> roles = m_roles ? m_roles->roles() : std::nullopt;
    if (const std::optional<QString> refusal = writeRefusal(id))
        return refusal;
    if (m_roles && m_roles->unknown() && fromAccount)
        return TeamUsecases::kRolesUnread;
    if (!TeamUsecases::canDeleteProject(roles, id))
        return TeamUsecases::kOwnerDeletes;
    return std::nullopt;
}

QCoro::Task<void> ProjectService::deleteProject(QString id) {
    bool fromAccount = false;
    // deleteRefusal looks at fromAccount only while the roles are unknown, so the repository is
    // asked only then; otherwise the false is never used.
    if (m_roles && m_roles->unknown()) {
        auto asking = m_repository->isFromAccount(id);
        fromAccount = co_await asking;
    }
    // Evaluated after the await, so it reads the roles as they stand now and not as they were when
    // the question was sent.
    if (const std::optional<QString> refusal = deleteRefusal(id, fromAccount))
        throw ProjectStateError(*refusal);
    auto write = m_repository->deleteProject(std::move(id));
    co_await write;
}

QCoro::Task<void> ProjectService::deleteTag(QString id) {
    auto write = m_repository->deleteTag(std::move(id), viewOnly());
    co_await write;
}

QCoro::Task<ReservedTaskKey> ProjectService::reserveTaskKey(QString projectId) {
    // The check for the project and the reservation are one transaction, so a project deleted
    // in between cannot fail it half-way.
    auto reserve = m_repository->reserveTaskNumber(projectId);
    // An empty result means that the project does not exist. projectId was passed on without a
    // move because the error text still needs it.
    const std::optional<TaskNumberReservation> reserved = co_await reserve;
    if (!reserved)
        throw ProjectStateError(QStringLiteral("No project ") + projectId);
    co_return ReservedTaskKey{reserved->number, ProjectUsecases::taskKey(reserved->projectKey, reserved->number)};
}

QCoro::Task<void> ProjectService::setTags(QString projectId, QStringList names) {
    // Sanitizing once and reusing the result keeps the names written to the project the same as
    // those just ensured in the catalog.
    const QStringList valid = ProjectTagUsecases::sanitize(names);
    for (const QString &name : valid) {
        auto ensure = createTag(name);
        co_await ensure;
    }
    auto write = m_repository->setTags(std::move(projectId), valid);
    co_await write;
}

QCoro::Task<void> ProjectService::changeTags(QString projectId, QStringList opened, QStringList selected) {
    // Works out the difference between the two lists: opened [a, b] and selected [b, c] add c and
    // remove a. Only additions are sanitized. Removals are tested against the raw selection, so an
    // invalid stored name that is still selected does not count as removed.
    QStringList added;
    for (const QString &name : ProjectTagUsecases::sanitize(selected))
        if (!opened.contains(name))
            added.append(name);
    QStringList removed;
    for (const QString &name : opened)
        if (!selected.contains(name))
            removed.append(name);
    // Without a difference neither the catalog nor the project is touched.
    if (added.isEmpty() && removed.isEmpty())
        co_return;
    for (const QString &name : added) {
        auto ensure = createTag(name);
        co_await ensure;
    }
    auto write = m_repository->changeTags(std::move(projectId), added, removed);
    co_await write;
}

QCoro::Task<void> ProjectService::ensureStarterCatalog() {
    auto fetch = m_repository->fetchTagCatalog();
    const QList<ProjectTag> catalog = co_await fetch;
    if (catalog.isEmpty()) {
        const QList<StarterTag> &starters = ProjectTagUsecases::starterTags();
        for (qsizetype i = 0; i < starters.size(); ++i) {
            // A starter's name doubles as its id, so seeding gives the same ids each time, unlike
            // createTag, which draws a random one. The list index becomes the sort order.
            auto create = m_repository->createTag(starters[i].colorValue, starters[i].name, starters[i].name, i);
            co_await create;
        }
    }
    auto repair = m_repository->repairTagColors();
    co_await repair;
}

QCoro::Task<std::optional<ProjectTag>> ProjectService::createTag(QString name) {
    const QString normalized = ProjectTagUsecases::normalize(name);
    // validate returns a refusal, so a value here means the name is invalid.
    if (ProjectTagUsecases::validate(normalized))
        co_return std::nullopt;
    auto fetch = m_repository->fetchTagCatalog();
    const QList<ProjectTag> catalog = co_await fetch;
    // Returning the entry already there makes repeated calls harmless, which setTags and create
    // rely on when they ensure names that mostly exist.
    const auto existing = std::ranges::find(catalog, normalized, &ProjectTag::name);
    if (existing != catalog.end())
        co_return *existing;
    // Uses the highest order plus one and not the entry count, because orders can have gaps: 0, 1
    // and 5 give 6, where the count would give 3 and land in the middle.
    qint64 sortOrder = 0;
    if (!catalog.isEmpty())
        sortOrder = std::ranges::max(catalog, {}, &ProjectTag::sortOrder).sortOrder() + 1;
    auto create =
        m_repository->createTag(ProjectTagUsecases::colorValue(normalized), newId(), normalized, sortOrder);
    co_return co_await create;
}

QCoro::Task<bool> ProjectService::renameTag(ProjectTag tag, QString newName) {
    const QString normalized = ProjectTagUsecases::normalize(newName);
    if (ProjectTagUsecases::validate(normalized))
        co_return false;
    if (normalized == tag.name())
        co_return true;
    auto fetch = m_repository->fetchTagCatalog();
    const QList<ProjectTag> catalog = co_await fetch;
    // The tag's own id is left out because the catalog is newer than the passed tag and may
    // already show this entry under the new name.
    const bool taken = std::ranges::any_of(
        catalog, [&](const ProjectTag &other) { return other.name() == normalized && other.id() != tag.id(); });
    if (taken)
        co_return false;
    auto rename = m_repository->renameTag(tag.id(), normalized, viewOnly());
    const TagRenameOutcome outcome = co_await rename;
    // An unchanged row counts as success because the tag carries the wanted name either way; the
    // remaining outcomes become false.
    co_return outcome == TagRenameOutcome::renamed || outcome == TagRenameOutcome::unchanged;
}

} // namespace tovrin

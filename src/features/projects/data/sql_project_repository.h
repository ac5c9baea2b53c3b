/*
 * Declares the database-backed project store, whose contract is documented on the base class.
 * One-off reads and writes are coroutine tasks for the caller to await, while the watch methods
 * return shared query streams. The object has no field for project data, only a database handle
 * and a time source.
 */
#pragma once

#include "core/db/app_database.h"
#include "features/projects/domain/project_repository.h"

#include <memory>

namespace tovrin {

// The project repository on the application database: the projects, project_tags and
// project_tag_catalog tables. Every value is bound; every multi-step change is one transaction.
class SqlProjectRepository final : public ProjectRepository {
public:
    // An omitted clock arrives as an empty std::function, and calling one throws
    // std::bad_function_call, so it must be replaced or tested before use.
    explicit SqlProjectRepository(std::shared_ptr<db::AppDatabase> db, ProjectClock clock = {});

    std::shared_ptr<db::QueryStream<QList<Project>>> watchAll() override;
    QCoro::Task<QList<Project>> fetchAll() override;
    QCoro::Task<std::optional<Project>> findById(QString id) override;

    // Arguments are passed by value because a coroutine keeps such parameters in its frame,
    // whereas a reference could dangle once it suspends.
    QCoro::Task<void> create(Project project, QStringList tags) override;
    QCoro::Task<bool> update(QString id, Project::Changes changes) override;
    QCoro::Task<void> deleteProject(QString id) override;
    std::shared_ptr<db::QueryStream<QSet<QString>>> watchFromAccount() override;
    QCoro::Task<bool> isFromAccount(QString id) override;

    QCoro::Task<std::optional<TaskNumberReservation>> reserveTaskNumber(QString projectId) override;
    QCoro::Task<void> reorder(QStringList ids, QSet<QString> untouched) override;

    std::shared_ptr<db::QueryStream<ProjectTagsByProject>> watchTags() override;
    QCoro::Task<void> setTags(QString projectId, QStringList names) override;
    QCoro::Task<void> changeTags(QString projectId, QStringList added, QStringList removed) override;

    QCoro::Task<QList<ProjectTag>> fetchTagCatalog() override;
    std::shared_ptr<db::QueryStream<QList<ProjectTag>>> watchTagCatalog() override;
    // The id and the name are neighbouring strings, so swapping them at a call site still
    // compiles.
    QCoro::Task<std::optional<ProjectTag>> createTag(quint32 colorValue, QString id, QString name,
                                                     qint64 sortOrder) override;
    QCoro::Task<TagRenameOutcome> renameTag(QString id, QString newName, QSet<QString> untouched) override;
    QCoro::Task<void> deleteTag(QString id, QSet<QString> untouched) override;
    QCoro::Task<void> reorderTags(QStringList ids) override;
    QCoro::Task<int> repairTagColors() override;

private:
    // Shared ownership keeps the database alive at least as long as this repository.
    std::shared_ptr<db::AppDatabase> m_db;
    ProjectClock m_clock;
};

} // namespace tovrin

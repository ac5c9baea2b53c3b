/*
 * Declares the database-backed store for repository connections and commit links, which shares
 * ownership of the database it works on. The watch methods return streams, while the others return
 * tasks whose results or errors arrive when awaited.
 */
#pragma once

#include "core/db/app_database.h"
#include "features/repos/domain/repo_connection_repository.h"

#include <memory>

namespace tovrin {

// RepoConnectionRepository on the application database; every value is bound.
class SqlRepoConnectionRepository : public RepoConnectionRepository {
public:
    explicit SqlRepoConnectionRepository(std::shared_ptr<db::AppDatabase> db);

    RepoStream<QList<RepoConnection>> watchConnections() override;
    RepoStream<QList<CommitLink>> watchLinks() override;
    QCoro::Task<QList<RepoConnection>> fetchConnections() override;
    QCoro::Task<std::optional<RepoConnection>> findById(QString id) override;
    QCoro::Task<std::optional<RepoConnection>> findByFullName(QString name, QString owner) override;
    QCoro::Task<std::optional<RepoConnection>> findByFullNameIgnoringCase(QString name, QString owner) override;
    // False means the connection was gone or had changed branch or project, and nothing was
    // stored.
    QCoro::Task<bool> finishSync(RepoSyncEnd end) override;
    QCoro::Task<void> setDefaultBranch(QString id, QString branch, QDateTime updatedAt) override;
    // The set holds pairs of sha and task id joined by a line feed, not bare task ids.
    QCoro::Task<QSet<QString>> recordedCommitTasks(QStringList shas) override;
    QCoro::Task<bool> relink(RepoConnection connection) override;
    QCoro::Task<void> upsert(RepoConnection connection) override;
    QCoro::Task<void> remove(QString id) override;
    QCoro::Task<void> saveLinks(QList<CommitLink> links) override;

private:
    std::shared_ptr<db::AppDatabase> m_db;
};

} // namespace tovrin

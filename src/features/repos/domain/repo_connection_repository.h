#pragma once

#include "core/db/query_stream.h"
#include "features/repos/domain/repo_connection.h"
#include "features/tasks/domain/task.h"

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tovrin {

template <class T>
using RepoStream = std::shared_ptr<db::QueryStream<T>>;

// What the end of a repository sync writes, in one transaction: the evidence it built, the tasks
// it closes and its own columns of the row, and all of it only while the row still reads the
// branch and project the run read with, so an unlink, a branch change or a re-link made at any
// moment of the run stays as the user left it.
struct RepoSyncEnd {
    QString connectionId;
    // The branch (tracked, else default) and project the run read.
    QString branch;
    std::optional<QString> projectId;
    RepoConnectionStatus status = RepoConnectionStatus::connected;
    // Whether the cursor and last sync time are written (a failed run leaves them).
    bool moveCursor = false;
    std::optional<QString> lastSyncedSha;
    std::optional<QDateTime> lastSyncedAt;
    QDateTime updatedAt;
    // Inserted unless already stored (by id, or by connection, sha and task).
    QList<CommitLink> links;
    // The done cascade of the tasks the run closes; a task already done by then keeps its stamp.
    QList<TaskPatch> closing;
};

// The linked repositories and their commit links. Nothing is caught: database failures reach
// the caller, and so does a row that cannot be read: a list is never delivered short of it.
class RepoConnectionRepository {
public:
    virtual ~RepoConnectionRepository() = default;

    // Oldest first.
    virtual RepoStream<QList<RepoConnection>> watchConnections() = 0;
    // Every link of every connection, newest authored first.
    virtual RepoStream<QList<CommitLink>> watchLinks() = 0;
    virtual QCoro::Task<QList<RepoConnection>> fetchConnections() = 0;
    virtual QCoro::Task<std::optional<RepoConnection>> findById(QString id) = 0;
    // Exact match of both texts.
    virtual QCoro::Task<std::optional<RepoConnection>> findByFullName(QString name, QString owner) = 0;
    // Owner and name compared ignoring letter case (they are ASCII); the oldest such row.
    virtual QCoro::Task<std::optional<RepoConnection>> findByFullNameIgnoringCase(QString name, QString owner) = 0;
    // False, writing nothing at all, when the row is gone or now reads another branch or project.
    virtual QCoro::Task<bool> finishSync(RepoSyncEnd end) = 0;
    // Only the default branch column (and the update time); nothing when the row is gone.
    virtual QCoro::Task<void> setDefaultBranch(QString id, QString branch, QDateTime updatedAt) = 0;
    // Of the given commits, the "sha\ntask id" pairs that some stored link already records,
    // through any connection.
    virtual QCoro::Task<QSet<QString>> recordedCommitTasks(QStringList shas) = 0;
    // Only what linking sets (owner, name, default branch, status, project, a cleared token
    // expiry, the update time) on the row with the connection's id; false, writing nothing, when
    // that row is gone (the user unlinked it meanwhile).
    virtual QCoro::Task<bool> relink(RepoConnection connection) = 0;
    // Insert, or on the id's conflict rewrite the whole row.
    virtual QCoro::Task<void> upsert(RepoConnection connection) = 0;
    virtual QCoro::Task<void> remove(QString id) = 0;
    // One transaction of insert-or-ignore; links already stored (by id, or by connection, sha
    // and task) are skipped. An empty list touches nothing.
    virtual QCoro::Task<void> saveLinks(QList<CommitLink> links) = 0;
};

} // namespace tovrin

#pragma once

#include "core/db/query_stream.h"
#include "features/repos/domain/repo_connection.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tovrin {

template <class T>
using RepoStream = std::shared_ptr<db::QueryStream<T>>;

// The linked repositories and their commit links. Nothing is caught: database failures reach
// the caller. The streams skip a row they cannot read, with one warning.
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
    // Insert, or on the id's conflict rewrite the whole row.
    virtual QCoro::Task<void> upsert(RepoConnection connection) = 0;
    virtual QCoro::Task<void> remove(QString id) = 0;
    // One transaction of insert-or-ignore; links already stored (by id, or by connection, sha
    // and task) are skipped. An empty list touches nothing.
    virtual QCoro::Task<void> saveLinks(QList<CommitLink> links) = 0;
};

} // namespace tovrin

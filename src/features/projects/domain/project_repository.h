#pragma once

#include "core/db/query_stream.h"
#include "features/projects/domain/project.h"
#include "features/projects/domain/project_tag.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

// The time source of the projects feature (db::currentStoredTime by default); tests pass a fixed one.
using ProjectClock = std::function<QDateTime()>;

// Project id to the names of its tags; a project without tags has no entry.
using ProjectTagsByProject = QHash<QString, QSet<QString>>;

// A reserved task number with the key of its project at that moment.
struct TaskNumberReservation {
    QString projectKey{};
    qint64 number = 0;
};

// What a catalog rename did.
enum class TagRenameOutcome {
    renamed,
    // The entry already has that name: nothing was written.
    unchanged,
    // No catalog entry has that id (deleted meanwhile): nothing was written.
    missing,
    // Another catalog entry, or a project that carries the old name, already has the new one:
    // nothing was written.
    nameTaken,
};

// The store of projects, of the tags each project carries and of the project tag catalog. It adds
// no ids and no rules; failures of the store reach the caller unchanged.
class ProjectRepository {
public:
    virtual ~ProjectRepository() = default;

    // Ordered by sort order, then creation time; a row that cannot be read (an unknown status
    // from a newer device, a value of the wrong type) fails the read.
    virtual std::shared_ptr<db::QueryStream<QList<Project>>> watchAll() = 0;
    virtual QCoro::Task<QList<Project>> fetchAll() = 0;
    virtual QCoro::Task<std::optional<Project>> findById(QString id) = 0;

    // A plain insert of the project with its tags, in one transaction: an id or key that exists
    // already fails it, and so does a tag that cannot be stored, leaving no project behind.
    virtual QCoro::Task<void> create(Project project, QStringList tags) = 0;
    // Re-reads the row and, in the same transaction, writes only the given fields whose value
    // differs from the stored one (with the given update time). Returns whether it wrote: false
    // for a missing row or when nothing differs.
    virtual QCoro::Task<bool> update(QString id, Project::Changes changes) = 0;
    // The project's rows in the other tables go with it.
    virtual QCoro::Task<void> deleteProject(QString id) = 0;
    // The projects the account has (pulled, or pushed and taken): roles may apply to them.
    virtual std::shared_ptr<db::QueryStream<QSet<QString>>> watchFromAccount() = 0;
    virtual QCoro::Task<bool> isFromAccount(QString id) = 0;

    // Reads and increments the project's counter in one transaction and returns the number read
    // with the project's key; nothing, writing nothing, when the project does not exist.
    virtual QCoro::Task<std::optional<TaskNumberReservation>> reserveTaskNumber(QString projectId) = 0;
    // Sort orders 0, 1, 2, … in list order and a new update time; other projects, and those in
    // `untouched` (which keep their place in the count), stay as they are.
    virtual QCoro::Task<void> reorder(QStringList ids, QSet<QString> untouched) = 0;

    virtual std::shared_ptr<db::QueryStream<ProjectTagsByProject>> watchTags() = 0;
    // Replaces the project's tags with exactly these names, in one transaction.
    virtual QCoro::Task<void> setTags(QString projectId, QStringList names) = 0;
    // Adds and removes these names only, in one transaction; the project's other tags stay.
    virtual QCoro::Task<void> changeTags(QString projectId, QStringList added, QStringList removed) = 0;

    // Storage order.
    virtual QCoro::Task<QList<ProjectTag>> fetchTagCatalog() = 0;
    // Sort order, then name.
    virtual std::shared_ptr<db::QueryStream<QList<ProjectTag>>> watchTagCatalog() = 0;
    // Inserts the entry unless its id or name exists, then returns the entry with that name
    // (the existing one wins); nothing when only the id existed.
    virtual QCoro::Task<std::optional<ProjectTag>> createTag(quint32 colorValue, QString id, QString name,
                                                             qint64 sortOrder) = 0;
    // Renames the catalog entry and the tag on every project that carries it except those in
    // `untouched`, in one transaction.
    virtual QCoro::Task<TagRenameOutcome> renameTag(QString id, QString newName, QSet<QString> untouched) = 0;
    // Removes the entry and the tag from every project except those in `untouched`, in one
    // transaction.
    virtual QCoro::Task<void> deleteTag(QString id, QSet<QString> untouched) = 0;
    // Sort orders 0, 1, 2, … in list order.
    virtual QCoro::Task<void> reorderTags(QStringList ids) = 0;
    // Gives every entry stored with alpha 0 the colour of its name; returns how many.
    virtual QCoro::Task<int> repairTagColors() = 0;
};

} // namespace tovrin

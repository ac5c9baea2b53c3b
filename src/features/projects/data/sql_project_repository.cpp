/*
 * Stores projects, their tags and the tag catalog in the SQL database. Reads and writes are handed
 * to the database as jobs that get a connection, and the watch functions return streams bound to
 * the tables they name. Checks and the changes that depend on them sit in the same write job, so
 * they act on one state of the data. A project's tags are rows holding the tag's name, not its
 * catalog id, which is why renaming or deleting a tag has to touch both tables. Several writes
 * take a set of project ids to leave untouched.
 */
#include "features/projects/data/sql_project_repository.h"

#include "core/db/sql_value.h"
#include "core/db/tables/project_tag_catalog_table.h"
#include "core/db/tables/project_tags_table.h"
#include "core/db/tables/projects_table.h"
#include "core/db/writes.h"
#include "core/enums/enum_names.h"
#include "features/projects/domain/project_tag_usecases.h"

namespace tovrin {

using db::Connection;

namespace {

const QString kProjectsTable = QStringLiteral("projects");
const QString kProjectTagsTable = QStringLiteral("project_tags");

// " AND <column> NOT IN (?, …)" with its values; nothing for an empty set.
std::pair<QString, QList<db::SqlValue>> notAmong(const QSet<QString> &ids, const QString &column) {
    // Two ids and the column project_id give " AND project_id NOT IN (?, ?)" and two values. The
    // text must follow an existing condition, and the values must come after those of the earlier
    // marks. The column name is pasted into the SQL as it is, so pass only fixed names from the
    // code.
    if (ids.isEmpty())
        return {};
    QList<db::SqlValue> values;
    QStringList marks;
    for (const QString &id : ids) {
        values.append(id);
        marks.append(QStringLiteral("?"));
    }
    return {QStringLiteral(" AND ") + column + QStringLiteral(" NOT IN (") + marks.join(QStringLiteral(", ")) + u')',
            values};
}
const QString kCatalogTable = QStringLiteral("project_tag_catalog");

// Shared by watchAll() and fetchAll(), so both give the same order. Projects with an equal
// sort_order are placed by creation time.
QList<Project> allProjects(Connection &c) {
    return db::selectMapped<db::Projects>(c, QStringLiteral("SELECT * FROM projects ORDER BY sort_order, created_at"),
                                          {}, [](const db::ProjectRecord &record) { return Project::fromRecord(record); });
}

// The query is the caller's, but it has to return complete catalog rows, because each one is read
// into a record first.
QList<ProjectTag> catalog(Connection &c, const QString &sql, const QList<db::SqlValue> &args = {}) {
    return db::selectMapped<db::ProjectTagCatalog>(
        c, sql, args, [](const db::ProjectTagCatalogRecord &record) { return ProjectTag::fromRecord(record); });
}

// The rename and delete jobs use this to get from an id to the tag's current name, which is what
// project_tags stores.
std::optional<db::ProjectTagCatalogRecord> catalogEntry(Connection &c, const QString &id) {
    const auto records = db::selectRecords<db::ProjectTagCatalog>(
        c, QStringLiteral("SELECT * FROM project_tag_catalog WHERE id = ?"), {id});
    if (records.isEmpty())
        return std::nullopt;
    return records.first();
}

} // namespace

SqlProjectRepository::SqlProjectRepository(std::shared_ptr<db::AppDatabase> db, ProjectClock clock)
    : m_db(std::move(db)), m_clock(clock ? std::move(clock) : ProjectClock(&db::currentStoredTime)) {}

std::shared_ptr<db::QueryStream<QList<Project>>> SqlProjectRepository::watchAll() {
    return m_db->watch({kProjectsTable}, [](Connection &c) { return allProjects(c); });
}

QCoro::Task<QList<Project>> SqlProjectRepository::fetchAll() {
    auto job = m_db->read([](Connection &c) { return allProjects(c); });
    co_return co_await job;
}

QCoro::Task<std::optional<Project>> SqlProjectRepository::findById(QString id) {
    // The id is captured by value, so the job owns its copy and depends on nothing in the caller.
    // The other jobs here do the same.
    auto job = m_db->read([id](Connection &c) -> std::optional<Project> {
        const auto records =
            db::selectRecords<db::Projects>(c, QStringLiteral("SELECT * FROM projects WHERE id = ?"), {id});
        if (records.isEmpty())
            return std::nullopt;
        return Project::fromRecord(records.first());
    });
    co_return co_await job;
}

// The project and its tags are written in one job, the project row first because the tag rows
// refer to its id. A name listed twice is ignored the second time and does not fail the whole
// creation.
QCoro::Task<void> SqlProjectRepository::create(Project project, QStringList tags) {
    auto job = m_db->write([row = project.toCompanion(), id = project.id(), tags](Connection &c) {
        db::insert(c, row);
        for (const QString &name : tags)
            db::insertOrIgnore(c, db::ProjectTagsCompanion::insert(id, name));
    });
    co_await job;
}

// False covers two cases a caller cannot tell apart: no row with this id, and nothing that differs
// from the stored row.
QCoro::Task<bool> SqlProjectRepository::update(QString id, Project::Changes changes) {
    auto job = m_db->write([id, changes](Connection &c) {
        const auto records =
            db::selectRecords<db::Projects>(c, QStringLiteral("SELECT * FROM projects WHERE id = ?"), {id});
        if (records.isEmpty())
            return false;
        const db::ProjectRecord &stored = records.first();
        // Only what the caller changed and the row does not already hold: a change that sync
        // brought in meanwhile to any other column stays.
        db::ProjectsCompanion row;
        bool differs = false;
        if (changes.name && *changes.name != stored.name) {
            row.name = *changes.name;
            differs = true;
        }
        if (changes.description && *changes.description != stored.description) {
            row.description = *changes.description;
            differs = true;
        }
        // Colours are stored as an unsigned 32-bit value in a 64-bit integer, so the comparison
        // must use the same form. Opaque red, 0xFFFF0000, is 4294901760 and not a negative number.
        if (changes.color && qint64(quint32(changes.color->rgba())) != stored.colorValue) {
            row.colorValue = qint64(quint32(changes.color->rgba()));
            differs = true;
        }
        if (changes.status && enumName(*changes.status) != stored.status) {
            row.status = enumName(*changes.status);
            differs = true;
        }
        // A new updatedAt alone does not count as a change: without another difference nothing is
        // written and the stored time stays.
        if (!differs)
            return false;
        if (changes.updatedAt)
            row.updatedAt = *changes.updatedAt;
        db::update(c, row, QStringLiteral("id = ?"), {id});
        return true;
    });
    co_return co_await job;
}

// Deleting an id that does not exist matches no row and is not an error.
QCoro::Task<void> SqlProjectRepository::deleteProject(QString id) {
    auto job = m_db->write([id](Connection &c) { db::deleteWhere<db::Projects>(c, QStringLiteral("id = ?"), {id}); });
    co_await job;
}

// A project counts as coming from the account once its registry entry has a synced_rev above 0; an
// entry still at 0 is left out. The stream is tied to sync_registry, not to the projects table.
// isFromAccount() applies the same condition to one id.
std::shared_ptr<db::QueryStream<QSet<QString>>> SqlProjectRepository::watchFromAccount() {
    return m_db->watch({QStringLiteral("sync_registry")}, [](Connection &c) {
        QSet<QString> ids;
        const auto statement =
            c.cached(QStringLiteral("SELECT client_id FROM sync_registry WHERE kind = 'project' AND synced_rev > 0"));
        while (statement->step())
            ids.insert(db::textFromSql(statement->value(0)).value_or(QString()));
        // The statement is cached and will be used again, so it is reset after the last row.
        statement->reset();
        return ids;
    });
}

// The query yields 1 or no row at all, and a missing row reads as null, so "not null" means the
// entry exists.
QCoro::Task<bool> SqlProjectRepository::isFromAccount(QString id) {
    auto job = m_db->read([id](Connection &c) {
        return !db::isNull(
            c.scalar(QStringLiteral("SELECT 1 FROM sync_registry WHERE kind = 'project' AND client_id = ? AND synced_rev > 0"), {id}));
    });
    co_return co_await job;
}

// Reading the number and storing the next one happen in one write job, so two callers cannot be
// given the same number. With 7 stored, the caller gets 7 and the row then holds 8. An unknown
// project gives no reservation.
QCoro::Task<std::optional<TaskNumberReservation>> SqlProjectRepository::reserveTaskNumber(QString projectId) {
    auto job = m_db->write([projectId](Connection &c) -> std::optional<TaskNumberReservation> {
        const auto statement = c.cached(QStringLiteral("SELECT key, next_task_number FROM projects WHERE id = ?"));
        statement->bindAll({projectId});
        if (!statement->step()) {
            statement->reset();
            return std::nullopt;
        }
        // The values are taken out before the reset, which ends access to the current row.
        const QList<db::SqlValue> row = statement->values();
        statement->reset();
        // A null counter is treated as 1, so the first reservation returns 1 and stores 2.
        TaskNumberReservation reserved{db::textFromSql(row[0]).value_or(QString()),
                                       db::integerFromSql(row[1]).value_or(1)};
        db::update(c, db::ProjectsCompanion{.nextTaskNumber = reserved.number + 1}, QStringLiteral("id = ?"),
                   {projectId});
        return reserved;
    });
    co_return co_await job;
}

// Positions come from the full list, including the untouched projects. For a, b, c with b
// untouched, a gets 0 and c gets 2, while b keeps its stored position and time. The clock is read
// once, so all moved rows carry the same updatedAt.
QCoro::Task<void> SqlProjectRepository::reorder(QStringList ids, QSet<QString> untouched) {
    auto job = m_db->write([ids, untouched, now = m_clock()](Connection &c) {
        for (qsizetype i = 0; i < ids.size(); ++i)
            if (!untouched.contains(ids[i]))
                db::update(c, db::ProjectsCompanion{.sortOrder = qint64(i), .updatedAt = now}, QStringLiteral("id = ?"),
                       {ids[i]});
    });
    co_await job;
}

// Only projects with at least one tag get an entry, so a missing key means no tags.
std::shared_ptr<db::QueryStream<ProjectTagsByProject>> SqlProjectRepository::watchTags() {
    return m_db->watch({kProjectTagsTable}, [](Connection &c) {
        ProjectTagsByProject byProject;
        const auto rows = db::selectMapped<db::ProjectTags>(c, QStringLiteral("SELECT * FROM project_tags"), {},
                                                            [](const db::ProjectTagRecord &row) { return row; });
        for (const auto &row : rows)
            byProject[row.projectId].insert(row.name);
        return byProject;
    });
}

// The names are the complete set wanted. With a and b stored and b and c passed, a is deleted, the
// insert of b is ignored and c is added; an empty list removes every tag of the project.
QCoro::Task<void> SqlProjectRepository::setTags(QString projectId, QStringList names) {
    auto job = m_db->write([projectId, names](Connection &c) {
        // Rows that stay are left alone, so an unchanged tag is not sent to other devices again.
        QStringList dropped;
        for (const auto &row : db::selectRecords<db::ProjectTags>(
                 c, QStringLiteral("SELECT * FROM project_tags WHERE project_id = ?"), {projectId}))
            if (!names.contains(row.name))
                dropped.append(row.name);
        for (const QString &name : dropped)
            db::deleteWhere<db::ProjectTags>(c, QStringLiteral("project_id = ? AND name = ?"), {projectId, name});
        for (const QString &name : names)
            db::insertOrIgnore(c, db::ProjectTagsCompanion::insert(projectId, name));
    });
    co_await job;
}

// Unlike setTags(), this touches only the names given, so other tags stay whatever they are.
// Removals run first: a name in both lists ends up present.
QCoro::Task<void> SqlProjectRepository::changeTags(QString projectId, QStringList added, QStringList removed) {
    auto job = m_db->write([projectId, added, removed](Connection &c) {
        for (const QString &name : removed)
            db::deleteWhere<db::ProjectTags>(c, QStringLiteral("project_id = ? AND name = ?"), {projectId, name});
        for (const QString &name : added)
            db::insertOrIgnore(c, db::ProjectTagsCompanion::insert(projectId, name));
    });
    co_await job;
}

// Gives the entries in no particular order; watchTagCatalog() sorts them by position and then by
// name.
QCoro::Task<QList<ProjectTag>> SqlProjectRepository::fetchTagCatalog() {
    auto job = m_db->read([](Connection &c) { return catalog(c, QStringLiteral("SELECT * FROM project_tag_catalog")); });
    co_return co_await job;
}

std::shared_ptr<db::QueryStream<QList<ProjectTag>>> SqlProjectRepository::watchTagCatalog() {
    return m_db->watch({kCatalogTable}, [](Connection &c) {
        return catalog(c, QStringLiteral("SELECT * FROM project_tag_catalog ORDER BY sort_order, name"));
    });
}

// If the name is already in the catalog, the insert is ignored and the existing entry is returned,
// with its own id, colour and position instead of those passed in. Use the returned tag, not the
// arguments. The result is empty when the insert was ignored for another reason, such as an id
// already used under a different name.
QCoro::Task<std::optional<ProjectTag>> SqlProjectRepository::createTag(quint32 colorValue, QString id, QString name,
                                                                       qint64 sortOrder) {
    auto job = m_db->write([row = db::ProjectTagCatalogCompanion::insert(id, name, qint64(colorValue), m_clock(),
                                                                         sortOrder),
                            name](Connection &c) -> std::optional<ProjectTag> {
        db::insertOrIgnore(c, row);
        const auto tags = catalog(c, QStringLiteral("SELECT * FROM project_tag_catalog WHERE name = ?"), {name});
        if (tags.isEmpty())
            return std::nullopt;
        return tags.first();
    });
    co_return co_await job;
}

// The outcome tells why nothing was written: the id is unknown, the name is already the same, or
// the new name is taken. Both tables are changed only after all the checks have passed.
QCoro::Task<TagRenameOutcome> SqlProjectRepository::renameTag(QString id, QString newName, QSet<QString> untouched) {
    auto job = m_db->write([id, newName, untouched](Connection &c) {
        const auto entry = catalogEntry(c, id);
        if (!entry)
            return TagRenameOutcome::missing;
        if (entry->name == newName)
            return TagRenameOutcome::unchanged;
        // Checked here, inside the transaction, so that neither the catalog's unique name nor a
        // project that carries both names can make the rename fail half-way.
        const bool catalogTaken = !db::isNull(c.scalar(
            QStringLiteral("SELECT 1 FROM project_tag_catalog WHERE name = ? AND id <> ? LIMIT 1"), {newName, id}));
        const auto [others, otherValues] = notAmong(untouched, QStringLiteral("a.project_id"));
        // Joins the tag table to itself to find a project that carries both the old and the new
        // name; renaming its row would make two equal ones. Untouched projects are left out, since
        // their rows are not renamed. The values follow the marks: old name, new name, then the
        // untouched ids.
        const bool projectTaken = !db::isNull(
            c.scalar(QStringLiteral("SELECT 1 FROM project_tags a JOIN project_tags b ON b.project_id = a.project_id "
                                    "WHERE a.name = ? AND b.name = ?") + others + QStringLiteral(" LIMIT 1"),
                     QList<db::SqlValue>{entry->name, newName} + otherValues));
        if (catalogTaken || projectTaken)
            return TagRenameOutcome::nameTaken;
        db::update(c, db::ProjectTagCatalogCompanion{.name = newName}, QStringLiteral("id = ?"), {id});
        // project_tags is keyed by the name: its update trigger files the old key as deleted, so
        // other devices drop the old row instead of keeping both.
        const auto [kept, keptValues] = notAmong(untouched, QStringLiteral("project_id"));
        // Uses the name read before the catalog was changed. Rows of untouched projects keep the
        // old name, although the catalog entry now has the new one.
        db::update(c, db::ProjectTagsCompanion{.name = newName}, QStringLiteral("name = ?") + kept,
                   QList<db::SqlValue>{entry->name} + keptValues);
        return TagRenameOutcome::renamed;
    });
    co_return co_await job;
}

// The name is read before the catalog row goes, because the tag rows can only be found by it.
// Untouched projects keep their rows even though the catalog entry is deleted. An unknown id
// changes nothing.
QCoro::Task<void> SqlProjectRepository::deleteTag(QString id, QSet<QString> untouched) {
    auto job = m_db->write([id, untouched](Connection &c) {
        const auto entry = catalogEntry(c, id);
        if (!entry)
            return;
        const auto [kept, keptValues] = notAmong(untouched, QStringLiteral("project_id"));
        db::deleteWhere<db::ProjectTags>(c, QStringLiteral("name = ?") + kept, QList<db::SqlValue>{entry->name} + keptValues);
        db::deleteWhere<db::ProjectTagCatalog>(c, QStringLiteral("id = ?"), {id});
    });
    co_await job;
}

// Each listed tag gets its index as position, so the first is 0. Tags missing from the list keep
// their old position and may then share a number with a listed one; watchTagCatalog() places those
// by name.
QCoro::Task<void> SqlProjectRepository::reorderTags(QStringList ids) {
    auto job = m_db->write([ids](Connection &c) {
        for (qsizetype i = 0; i < ids.size(); ++i)
            db::update(c, db::ProjectTagCatalogCompanion{.sortOrder = qint64(i)}, QStringLiteral("id = ?"), {ids[i]});
    });
    co_await job;
}

// Gives tags whose stored colour is fully transparent a colour worked out from their name, and
// returns how many rows were changed. A second run finds only those whose colour still has no
// alpha.
QCoro::Task<int> SqlProjectRepository::repairTagColors() {
    auto job = m_db->write([](Connection &c) {
        const auto records =
            db::selectRecords<db::ProjectTagCatalog>(c, QStringLiteral("SELECT * FROM project_tag_catalog"));
        int repaired = 0;
        for (const auto &record : records) {
            // The top eight bits are the alpha. 0x00336699 masks to 0 and is repaired, while
            // 0xFF336699 is skipped; any alpha above 0 counts as a chosen colour, even a faint
            // one.
            if ((quint32(record.colorValue) & 0xFF000000u) != 0)
                continue;
            db::update(c, db::ProjectTagCatalogCompanion{.colorValue = qint64(ProjectTagUsecases::colorValue(record.name))},
                       QStringLiteral("id = ?"), {record.id});
            ++repaired;
        }
        return repaired;
    });
    co_return co_await job;
}

} // namespace tovrin

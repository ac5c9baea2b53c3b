// Keeping: what a pulled deletion does to the rows this device holds under the deleted record.
//
// A device deletes at the account only what its own user deleted. A pulled deletion takes with
// it only the rows whose own deletions the account sent too. Every other row this device holds
// under it is kept here, whoever made it, and this device's user is told: a subtask moves up to
// where the deleted task stood (a move, pushed like any edit); any other row goes whole into
// this device's archive and then leaves this device without any deletion of it being pushed.
// The account may go on holding such a row under a parent it deleted: a device it reaches
// later whose parent is gone there keeps it quietly (underGone), unlisted, and writes it should
// the parent come back. A change that is only bookkeeping (a task number reserved in a project)
// never undoes a deletion: it waits for a pull that reaches the account's end and goes with the
// deletion that pull brings. What else bookkeeping may and may not do is said once, in the header.

#include "core/sync/sync_keeping.h"

#include "core/db/maintenance.h"
#include "core/db/statement.h"
#include "core/db/sync_table_map.h"
#include "core/db/sync_triggers.h"
#include "core/sync/sync_store_rows.h"
#include "core/sync/sync_usecases.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

#include <utility>

namespace tovrin::sync_keeping {

using db::Connection;
using db::SqlValue;
using db::Statement;
using namespace sync_store;

namespace {

// A reference through which deleting a row removes rows of `child` with it.
struct CascadeLink {
    QString child;
    QString from;
    QString to;
};

// By parent table, as the schema declares them (read once: the schema is fixed for a build).
const QMultiHash<QString, CascadeLink> &cascadeLinks(Connection &c) {
    static const QMultiHash<QString, CascadeLink> links = [&c] {
        QMultiHash<QString, CascadeLink> out;
        for (const QString &child : allTableNames()) {
            Statement st(c.handle(), QStringLiteral("SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list(?)"));
            st.bind(1, child);
            while (st.step())
                if (db::textFromSql(st.value(3)).value_or(QString()).compare(QStringLiteral("CASCADE"), Qt::CaseInsensitive) == 0)
                    out.insert(db::textFromSql(st.value(0)).value_or(QString()),
                               CascadeLink{child, db::textFromSql(st.value(1)).value_or(QString()),
                                           db::textFromSql(st.value(2)).value_or(QStringLiteral("id"))});
        }
        return out;
    }();
    return links;
}

const QString kAttachments = QStringLiteral("task_attachments");
const QString kTasks = QStringLiteral("tasks");

QString nameOf(const QJsonObject &row) {
    const QJsonValue title = row.value(QStringLiteral("title"));
    return title.isString() ? title.toString() : row.value(QStringLiteral("name")).toString();
}

// What deleting one row would take with it that the account did not delete.
struct Reach {
    bool found = false;
    bool encodable = true;
    QJsonObject root;
    // Kept only as copies: rows with nowhere to move to, and attached files.
    QList<SyncKeptCopy> copies;
    QList<SyncKeptFile> files;
    // Subtasks that move up, each with what hangs from it.
    QStringList lifts;
    // Pending rows whose own deletion arrived and wins: listed as replaced, as that deletion
    // would list them, whichever of the two is written first.
    QList<SyncKeptCopy> replaced;
};

// What a walk reads of a row of `table`: its key columns, then the columns its cascading
// references point at. Fixed for a build, like the links.
struct WalkRead {
    QString sqlPrefix;
    int keyCount = 0;
    // Column index in the select of each referenced column.
    QHash<QString, int> referenced;
};

// By table, for every table a cascading reference reaches.
const QHash<QString, WalkRead> &walkReads(Connection &c) {
    static const QHash<QString, WalkRead> reads = [&c] {
        QHash<QString, WalkRead> out;
        const QMultiHash<QString, CascadeLink> &links = cascadeLinks(c);
        for (const CascadeLink &reached : links) {
            const QString &table = reached.child;
            if (out.contains(table) || table == kAttachments)
                continue;
            WalkRead read;
            QStringList columns = db::SyncTableMap::keyColumns(table);
            read.keyCount = int(columns.size());
            for (auto it = links.constFind(table); it != links.constEnd() && it.key() == table; ++it)
                if (!read.referenced.contains(it->to)) {
                    const qsizetype at = columns.indexOf(it->to);
                    read.referenced.insert(it->to, int(at >= 0 ? at : columns.size()));
                    if (at < 0)
                        columns << it->to;
                }
            QStringList quoted;
            for (const QString &column : std::as_const(columns))
                quoted << db::quoteIdentifier(column);
            read.sqlPrefix = QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(quoted.join(u','), db::quoteIdentifier(table));
            out.insert(table, std::move(read));
        }
        return out;
    }();
    return reads;
}

// Rows met on the walk at one step, all of one table: the values their children refer to, by
// referenced column (one list per column, not one map per row: a step can meet thousands).
struct Visit {
    QString table;
    QHash<QString, QList<SqlValue>> values;
};

// Follows every cascading reference from the row of `table` named by `keyValues`, once, reading
// only keys and referenced columns, a step at a time: the children of all the rows met at one
// step through one reference in one statement, and their registry versions in one more; whole
// rows only of what is kept. A row the account deleted (its own deletion is in `deleted` and
// wins here) goes with the deletion. Any other row stops the walk there: a subtask of a deleted
// task moves up with its whole subtree, anything else is copied whole (and what hangs from it is
// judged in turn). With `untilKept`, the walk ends at the first row kept: all the caller needs
// is whether there is one.
Reach reachOf(Connection &c, const QString &table, const QString &clause, const QStringList &keyValues,
              const QHash<QString, SyncRecord> &deleted, bool untilKept) {
    Reach out;
    RowRead root = readRow(c, table, clause, keyValues);
    if (!root.found)
        return out;
    out.found = true;
    out.encodable = root.encodable;
    out.root = std::move(root.data);
    const QMultiHash<QString, CascadeLink> &links = cascadeLinks(c);
    Visit first{table, {}};
    for (auto it = links.constFind(table); it != links.constEnd() && it.key() == table; ++it)
        first.values.insert(it->to, {sqlOf(out.root.value(it->to), it->to)});
    QList<Visit> queue{std::move(first)};
    QSet<QString> seen{table + u'/' + keyValues.join(u'/')};
    for (qsizetype next = 0; next < queue.size(); ++next) {
        const Visit parent = queue[next];
        // Most references into a table point at one column: its list is made once.
        QHash<QString, QString> lists;
        for (auto it = links.constFind(parent.table); it != links.constEnd() && it.key() == parent.table; ++it) {
            const CascadeLink &link = it.value();
            auto listed = lists.constFind(link.to);
            if (listed == lists.constEnd()) {
                QList<SqlValue> values;
                for (const SqlValue &value : parent.values.value(link.to))
                    if (!db::isNull(value))
                        values << value;
                listed = lists.insert(link.to, values.isEmpty() ? QString() : jsonListOf(values));
            }
            if (listed->isNull())
                continue;
            const QString &valueList = *listed;
            const QString in = db::quoteIdentifier(link.from) + QStringLiteral(" IN (SELECT value FROM json_each(?))");
            if (link.child == kAttachments) {
                const auto files = c.cached(QStringLiteral("SELECT id, file_name, relative_path FROM task_attachments WHERE ") + in);
                files->bind(1, valueList);
                while (files->step())
                    out.files.append({db::textFromSql(files->value(0)).value_or(QString()),
                                      db::textFromSql(files->value(1)).value_or(QString()),
                                      db::textFromSql(files->value(2)).value_or(QString())});
                files->reset();
                continue;
            }
            const auto readIt = walkReads(c).constFind(link.child);
            if (readIt == walkReads(c).constEnd())
                continue;
            const WalkRead &read = *readIt;
            const QString kind = db::SyncTriggers::kindFor(link.child);
            const auto where = db::SyncTableMap::whereClause(link.child);
            struct Met {
                QString clientId;
                // Its referenced values start here in `referenced`, in the order of read.referenced.
                qsizetype from = 0;
            };
            QList<Met> met;
            QList<SqlValue> referenced;
            const auto rows = c.cached(read.sqlPrefix + in);
            rows->bind(1, valueList);
            while (rows->step()) {
                QStringList key;
                for (int i = 0; i < read.keyCount; ++i)
                    key << db::textFromSql(rows->value(i)).value_or(QString());
                Met m{key.join(u'/'), referenced.size()};
                if (seen.contains(link.child + u'/' + m.clientId))
                    continue;
                seen.insert(link.child + u'/' + m.clientId);
                // A row without a deletion of its own is kept whatever its version: the first one
                // answers, and the rest of a large table is never read.
                if (untilKept && !deleted.contains(kind + u'/' + m.clientId)) {
                    rows->reset();
                    if (link.child == kTasks && table == kTasks && parent.table == kTasks)
                        out.lifts << m.clientId;
                    else
                        out.copies.append({kind, m.clientId, 0, QJsonObject()});
                    return out;
                }
                for (auto r = read.referenced.cbegin(); r != read.referenced.cend(); ++r)
                    referenced << rows->value(r.value());
                met.append(std::move(m));
            }
            rows->reset();
            if (met.isEmpty())
                continue;
            QHash<QString, LocalVersion> versions;
            {
                QList<SqlValue> ids;
                for (const Met &m : std::as_const(met))
                    ids << m.clientId;
                const auto registry = c.cached(QStringLiteral("SELECT client_id, rev, local_updated_at, synced_rev FROM sync_registry "
                                                              "WHERE kind = ? AND client_id IN (SELECT value FROM json_each(?))"));
                registry->bindAll({kind, jsonListOf(ids)});
                while (registry->step()) {
                    const qint64 rev = db::integerFromSql(registry->value(1)).value_or(0);
                    versions.insert(db::textFromSql(registry->value(0)).value_or(QString()),
                                    LocalVersion{rev, timeFrom(registry->value(2)), db::integerFromSql(registry->value(3)).value_or(0) < rev});
                }
                registry->reset();
            }
            Visit children{link.child, {}};
            bool anyGoes = false;
            for (Met &m : met) {
                const QString label = kind + u'/' + m.clientId;
                const auto deletion = deleted.constFind(label);
                const bool mayGo = deletion != deleted.constEnd();
                const auto version = versions.constFind(m.clientId);
                const std::optional<LocalVersion> local =
                    version == versions.constEnd() ? std::nullopt : std::optional<LocalVersion>(*version);
                const auto whole = [&] {
                    const auto keys = db::SyncTableMap::keyValues(link.child, m.clientId);
                    return keys && where ? readRow(c, link.child, *where, *keys).data : QJsonObject();
                };
                if (mayGo && SyncUsecases::remoteWins(*deletion, local)) {
                    if (local && local->pending)
                        out.replaced.append({kind, m.clientId, local->rev, whole()});
                } else if (link.child == kTasks && table == kTasks && parent.table == kTasks) {
                    // Through the tasks' own parent reference only: a subtask has a place to move to.
                    out.lifts << m.clientId;
                    if (untilKept)
                        return out;
                    continue;
                } else {
                    out.copies.append({kind, m.clientId, local ? local->rev : 0, untilKept ? QJsonObject() : whole()});
                    if (untilKept)
                        return out;
                }
                anyGoes = true;
                qsizetype at = m.from;
                for (auto r = read.referenced.cbegin(); r != read.referenced.cend(); ++r)
                    children.values[r.key()] << referenced[at++];
            }
            if (anyGoes)
                queue.append(std::move(children));
        }
    }
    return out;
}

// The walk under a deletion that waits for its keeper, as it found the database: the pass after
// the keeper's answer takes it instead of walking again, unless anything was written since
// (on this connection, counted by SQLite, or by another) or the deletions it judged by differ.
struct Walked {
    sqlite3 *handle = nullptr;
    QString file;
    QString label;
    bool untilKept = false;
    sqlite3_int64 changes = -1;
    qint64 dataVersion = -1;
    QHash<QString, SyncRecord> deleted;
    Reach reach;
};

Walked &walked() {
    // Each connection writes on its own thread.
    static thread_local Walked last;
    return last;
}

qint64 dataVersion(Connection &c) { return db::integerFromSql(c.scalar(QStringLiteral("PRAGMA data_version"))).value_or(-1); }

QString fileOf(Connection &c) { return QString::fromUtf8(sqlite3_db_filename(c.handle(), "main")); }

bool sameDeletions(const QHash<QString, SyncRecord> &a, const QHash<QString, SyncRecord> &b) {
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend() || other->rev != it->rev || other->updatedAt != it->updatedAt || other->deletedAt != it->deletedAt)
            return false;
    }
    return true;
}

void rememberWalk(Connection &c, const SyncRecord &record, const QHash<QString, SyncRecord> &deleted, bool untilKept, const Reach &reach) {
    walked() = Walked{c.handle(), fileOf(c), record.label(), untilKept, sqlite3_total_changes64(c.handle()), dataVersion(c), deleted, reach};
}

// Taken once: the walk remembered for `record`, when nothing it read can have changed.
std::optional<Reach> lastWalk(Connection &c, const SyncRecord &record, const QHash<QString, SyncRecord> &deleted, bool untilKept) {
    Walked last = std::exchange(walked(), Walked{});
    if (last.handle != c.handle() || last.file != fileOf(c) || last.label != record.label() || last.untilKept != untilKept ||
        last.changes != sqlite3_total_changes64(c.handle()) || last.dataVersion != dataVersion(c) || !sameDeletions(last.deleted, deleted))
        return std::nullopt;
    return std::move(last.reach);
}

// The cascading references into each table, by child table: the way up from a row.
const QMultiHash<QString, CascadeLink> &parentLinks(Connection &c) {
    static const QMultiHash<QString, CascadeLink> links = [&c] {
        QMultiHash<QString, CascadeLink> out;
        const QMultiHash<QString, CascadeLink> &down = cascadeLinks(c);
        for (auto it = down.cbegin(); it != down.cend(); ++it)
            out.insert(it->child, CascadeLink{it.key(), it->from, it->to});
        return out;
    }();
    return links;
}

// Gone here: no row, and either a deletion of it filed here (this device's or the account's)
// that the account did not refuse (a refused one comes back, unless the account's copy came back
// over the refusal already), or it is itself kept quietly as a row that cannot stand here.
bool goneHere(Connection &c, const QString &table, const QString &column, const QString &value) {
    const auto row = c.cached(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(db::quoteIdentifier(table), db::quoteIdentifier(column)));
    row->bind(1, value);
    const bool here = row->step();
    row->reset();
    if (here)
        return false;
    const auto gone = c.cached(QStringLiteral(
        "SELECT 1 FROM sync_registry AS r WHERE r.kind = ?1 AND r.client_id = ?2 AND r.deleted_at IS NOT NULL AND NOT EXISTS "
        "(SELECT 1 FROM sync_held AS h WHERE h.kind = r.kind AND h.client_id = r.client_id AND h.direction = 'out' AND "
        "h.status = 'forbidden' AND h.restored = 0) UNION ALL SELECT 1 FROM sync_held WHERE kind = ?1 AND client_id = ?2 AND "
        "direction = 'in' AND status = ?3"));
    gone->bindAll({db::SyncTriggers::kindFor(table), value, kParked});
    const bool out = gone->step();
    gone->reset();
    return out;
}

// The references that a deletion of the row they name empties (ON DELETE SET NULL), by child
// table: column and the table named.
const QMultiHash<QString, CascadeLink> &emptyingLinks(Connection &c) {
    static const QMultiHash<QString, CascadeLink> links = [&c] {
        QMultiHash<QString, CascadeLink> out;
        for (const QString &child : allTableNames()) {
            Statement st(c.handle(), QStringLiteral("SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list(?)"));
            st.bind(1, child);
            while (st.step())
                if (db::textFromSql(st.value(3)).value_or(QString()).compare(QStringLiteral("SET NULL"), Qt::CaseInsensitive) == 0)
                    out.insert(child, CascadeLink{db::textFromSql(st.value(0)).value_or(QString()), db::textFromSql(st.value(1)).value_or(QString()),
                                                  db::textFromSql(st.value(2)).value_or(QStringLiteral("id"))});
        }
        return out;
    }();
    return links;
}

} // namespace

// While on, every deletion the triggers file is noted in temp.sync_cascaded, so that applying a
// pulled deletion can tell which rows its delete took with it. Only for this connection, and only
// within one write: the user's own deletions are never noted.
void noteCascades(Connection &c, bool on) {
    if (!on) {
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.sync_cascaded_insert"));
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.sync_cascaded_update"));
        c.exec(QStringLiteral("DELETE FROM temp.sync_cascaded"));
        return;
    }
    // No key: a conflict inside a trigger takes the resolution of the statement that fired it.
    c.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS sync_cascaded (kind TEXT NOT NULL, client_id TEXT NOT NULL)"));
    for (const QString &event : {QStringLiteral("insert"), QStringLiteral("update")})
        c.exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS sync_cascaded_%1 AFTER %2 ON sync_registry "
                              "WHEN new.deleted_at IS NOT NULL BEGIN "
                              "INSERT INTO sync_cascaded (kind, client_id) VALUES (new.kind, new.client_id); END")
                   .arg(event, event == QStringLiteral("insert") ? QStringLiteral("INSERT") : QStringLiteral("UPDATE OF deleted_at")));
}

// Whether deleting one of the rows named by `labels` would take the row of `table` named by
// `keyValues` with it: its parents are followed up, through every cascading reference.
bool underAny(Connection &c, const QString &table, const QString &clause, const QStringList &keyValues, const QSet<QString> &labels) {
    struct Up {
        QString table;
        QString clause;
        QStringList keys;
    };
    QList<Up> queue{{table, clause, keyValues}};
    QSet<QString> seen{table + u'/' + keyValues.join(u'/')};
    const QMultiHash<QString, CascadeLink> &links = parentLinks(c);
    for (qsizetype next = 0; next < queue.size(); ++next) {
        const Up row = queue[next];
        QList<SqlValue> args;
        for (const QString &k : row.keys)
            args << k;
        // Here `child` names the table above.
        for (auto it = links.constFind(row.table); it != links.constEnd() && it.key() == row.table; ++it) {
            const QString &above = it->child;
            const auto where = db::SyncTableMap::whereClause(above);
            if (!where)
                continue;
            QStringList columns;
            for (const QString &column : db::SyncTableMap::keyColumns(above))
                columns << db::quoteIdentifier(column);
            const auto st = c.cached(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = (SELECT %4 FROM %5 WHERE %6)")
                                         .arg(columns.join(u','), db::quoteIdentifier(above), db::quoteIdentifier(it->to),
                                              db::quoteIdentifier(it->from), db::quoteIdentifier(row.table), row.clause));
            st->bindAll(args);
            QList<QStringList> found;
            while (st->step()) {
                QStringList key;
                for (int i = 0; i < columns.size(); ++i)
                    key << db::textFromSql(st->value(i)).value_or(QString());
                found << key;
            }
            st->reset();
            for (const QStringList &key : std::as_const(found)) {
                if (labels.contains(db::SyncTriggers::kindFor(above) + u'/' + key.join(u'/')))
                    return true;
                if (!seen.contains(above + u'/' + key.join(u'/'))) {
                    seen.insert(above + u'/' + key.join(u'/'));
                    queue.append({above, *where, key});
                }
            }
        }
    }
    return false;
}

// Before a pulled deletion is written: what it would take that the account did not delete is
// kept. A subtask moves up to where the deleted task stood; a row the account's deletion of it
// replaces is listed; anything else must have been copied first (`copied` lists what then goes
// with it), and a project's deletion must have been shown to its keeper. The outcome when the
// deletion must wait for that, naming what is to be kept.
std::optional<SyncApplyOutcome> keepWhatStays(Connection &c, const SyncRecord &record, const QString &table, const QString &clause,
                                              const QStringList &keyValues, const SyncKeeping &keeping,
                                              const QHash<QString, SyncRecord> &deleted, const QSet<QString> &projectsGoing,
                                              QList<SyncKeptMove> &moved, QList<SyncKeptCopy> &copied, RowRead *row) {
    const bool project = table == QStringLiteral("projects");
    // While more pages follow, one row kept is enough to wait; a walk that keeps none is whole.
    // Once its keeper has answered, the walk that asked it serves when nothing changed since.
    Reach reach = keeping.approved.contains(record.label()) ? lastWalk(c, record, deleted, keeping.morePages).value_or(Reach()) : Reach();
    if (!reach.found)
        reach = reachOf(c, table, clause, keyValues, deleted, keeping.morePages);
    if (row) {
        row->found = reach.found;
        row->encodable = reach.encodable;
        row->data = reach.root;
    }
    if (!reach.found)
        return std::nullopt;
    if (keeping.morePages && (!reach.lifts.isEmpty() || !reach.copies.isEmpty())) {
        SyncApplyOutcome later = outcome(SyncApplyResult::Failed, QStringLiteral("It waits for the rest of the changes that came with it."));
        later.untilPullEnds = true;
        return later;
    }
    // What would be kept of a record whose project's deletion came with it goes with the project:
    // that deletion keeps this device's work in it once, as it stands, nothing moved or kept twice.
    if (!project && !projectsGoing.isEmpty() && (!reach.lifts.isEmpty() || !reach.copies.isEmpty() || !reach.files.isEmpty())) {
        const std::optional<QString> projectId = db::textFromSql(c.scalar(
            QStringLiteral("SELECT project_id FROM sync_registry WHERE kind = ? AND client_id = ?"), {record.kind, record.clientId}));
        const auto projectDeletion = projectId ? deleted.constFind(QStringLiteral("project/") + *projectId) : deleted.constEnd();
        if (projectDeletion != deleted.constEnd() && projectsGoing.contains(*projectId) &&
            SyncUsecases::remoteWins(*projectDeletion, registryVersion(c, QStringLiteral("project"), *projectId)))
            return outcome(SyncApplyResult::Failed, QStringLiteral("It goes with its project, which was deleted from the account."));
    }
    bool ready = !project || keeping.approved.contains(record.label());
    for (const SyncKeptCopy &copy : std::as_const(reach.copies))
        ready = ready && keeping.kept.value(copy.kind + u'/' + copy.clientId, -1) == copy.rev;
    for (const SyncKeptFile &file : std::as_const(reach.files))
        ready = ready && keeping.keptFiles.contains(file.id);
    if (!ready) {
        SyncApplyOutcome waits = outcome(SyncApplyResult::Failed, QStringLiteral("It waits until this device's unsynced work in it is kept."));
        const QString projectId =
            project ? record.clientId
                    : db::textFromSql(c.scalar(QStringLiteral("SELECT project_id FROM sync_registry WHERE kind = ? AND client_id = ?"),
                                               {record.kind, record.clientId}))
                          .value_or(record.projectId.value_or(reach.root.value(QStringLiteral("project_id")).toString()));
        rememberWalk(c, record, deleted, keeping.morePages, reach);
        waits.keep = SyncKeptWork{record, nameOf(reach.root), projectId, std::move(reach.copies), std::move(reach.files)};
        return waits;
    }
    for (const SyncKeptCopy &r : std::as_const(reach.replaced)) {
        noteReplaced(c, r.kind, r.clientId, r.rev, overlaid(r.data, accountValuesOf(c, r.kind, r.clientId)), true);
        keepTakenWith(c, r.kind, r.clientId, deleted);
    }
    if (!reach.lifts.isEmpty()) {
        // Where they stand at the end: above every task the account deleted with this one, so
        // that one deletion moves them once and tells of it once.
        QJsonValue parent = reach.root.value(QStringLiteral("parent_id"));
        QString path = reach.root.value(QStringLiteral("path")).toString(QStringLiteral("/"));
        for (int climbed = 0; parent.isString() && climbed < 64; ++climbed) {
            const auto going = deleted.constFind(QStringLiteral("task/") + parent.toString());
            if (going == deleted.constEnd() || !SyncUsecases::remoteWins(*going, registryVersion(c, QStringLiteral("task"), parent.toString())))
                break;
            const RowRead above = readRow(c, kTasks, QStringLiteral("id = ?"), {parent.toString()});
            if (!above.found)
                break;
            parent = above.data.value(QStringLiteral("parent_id"));
            path = above.data.value(QStringLiteral("path")).toString(QStringLiteral("/"));
        }
        const SqlValue parentId = parent.isString() ? SqlValue(parent.toString()) : SqlValue();
        const QString place = parent.isString()
                                  ? db::textFromSql(c.scalar(QStringLiteral("SELECT title FROM tasks WHERE id = ?"), {parentId})).value_or(QString())
                                  : db::textFromSql(c.scalar(QStringLiteral("SELECT name FROM projects WHERE id = ?"),
                                                             {reach.root.value(QStringLiteral("project_id")).toString()}))
                                        .value_or(QString());
        db::liftTasks(c, reach.lifts, parentId, path);
        Statement titles(c.handle(), QStringLiteral("SELECT t.title FROM json_each(?) AS l JOIN tasks AS t ON t.id = l.value ORDER BY l.key"));
        titles.bind(1, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(reach.lifts)).toJson(QJsonDocument::Compact)));
        while (titles.step())
            moved.append({db::textFromSql(titles.value(0)).value_or(QString()), nameOf(reach.root), place, !parent.isString()});
    }
    copied = std::move(reach.copies);
    return std::nullopt;
}

// Every row the sync knows that deleting the row of `table` named by `keyValues` takes with it,
// whole, parents first, each with the version the account holds of it (its deletion among
// `deletions`, else the one last settled here); null when it takes none.
static SqlValue rowsTakenWith(Connection &c, const QString &table, const QString &clause, const QStringList &keyValues,
                              const QHash<QString, SyncRecord> &deletions) {
    const RowRead root = readRow(c, table, clause, keyValues);
    if (!root.found)
        return SqlValue();
    const QMultiHash<QString, CascadeLink> &links = cascadeLinks(c);
    QList<std::pair<QString, QJsonObject>> queue{{table, root.data}};
    QJsonArray taken;
    QSet<QString> seen{table + u'/' + keyValues.join(u'/')};
    const auto values = c.cached(QStringLiteral("SELECT account_values, synced_rev, rev, local_updated_at FROM sync_registry "
                                                "WHERE kind = ? AND client_id = ?"));
    for (qsizetype next = 0; next < queue.size(); ++next) {
        const auto [parent, data] = queue[next];
        for (auto it = links.constFind(parent); it != links.constEnd() && it.key() == parent; ++it) {
            const CascadeLink &link = it.value();
            const QString kind = db::SyncTriggers::kindFor(link.child);
            if (kind.isEmpty() || !db::SyncTriggers::syncedTable(link.child))
                continue; // files are the archive's
            const auto rows = c.cached(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(db::quoteIdentifier(link.child),
                                                                                          db::quoteIdentifier(link.from)));
            rows->bind(1, sqlOf(data.value(link.to), link.to));
            while (rows->step()) {
                QJsonObject row;
                bool encodable = true;
                for (int i = 0; i < rows->columnCount() && encodable; ++i) {
                    const std::optional<QJsonValue> v = jsonOf(rows->value(i));
                    encodable = v.has_value();
                    if (v)
                        row.insert(rows->columnName(i), *v);
                }
                QStringList key;
                for (const QString &column : db::SyncTableMap::keyColumns(link.child))
                    key << row.value(column).toVariant().toString();
                const QString id = key.join(u'/');
                if (!encodable || seen.contains(link.child + u'/' + id))
                    continue;
                seen.insert(link.child + u'/' + id);
                QJsonObject entry{{QStringLiteral("kind"), kind}, {QStringLiteral("id"), id}, {QStringLiteral("data"), row}};
                // What the account holds apart from the row here (a reference emptied here) goes
                // with it: put back, the row goes out as the account last had it.
                values->bindAll({kind, id});
                qint64 accountRev = 0;
                SqlValue accountAt;
                if (values->step()) {
                    if (const std::optional<QString> json = db::textFromSql(values->value(0)))
                        entry.insert(QStringLiteral("values"), QJsonDocument::fromJson(json->toUtf8()).object());
                    accountRev = db::integerFromSql(values->value(1)).value_or(0);
                    // The time of the account's version is known here only while nothing is pending.
                    if (accountRev > 0 && accountRev == db::integerFromSql(values->value(2)).value_or(0))
                        accountAt = values->value(3);
                }
                values->reset();
                if (const auto deletion = deletions.constFind(kind + u'/' + id); deletion != deletions.constEnd()) {
                    accountRev = deletion->rev;
                    accountAt = secondsOf(deletion->updatedAt);
                }
                // What the account held of it when it was taken: put back, a version it took
                // since wins, and mine goes out past it.
                entry.insert(QStringLiteral("rev"), accountRev);
                if (const std::optional<qint64> at = db::integerFromSql(accountAt))
                    entry.insert(QStringLiteral("at"), *at);
                taken.append(entry);
                queue.append({link.child, row});
            }
            rows->reset();
        }
    }
    if (taken.isEmpty())
        return SqlValue();
    return QString::fromUtf8(QJsonDocument(taken).toJson(QJsonDocument::Compact));
}

void keepTakenWith(Connection &c, const QString &kind, const QString &clientId, const QHash<QString, SyncRecord> &deletions) {
    const std::optional<QString> table = db::SyncTableMap::tableFor(kind);
    const std::optional<QString> clause = table ? db::SyncTableMap::whereClause(*table) : std::nullopt;
    const std::optional<QStringList> keyValues = table ? db::SyncTableMap::keyValues(*table, clientId) : std::nullopt;
    if (!clause || !keyValues)
        return;
    c.execute(QStringLiteral("UPDATE sync_held SET taken_with = ? WHERE kind = ? AND client_id = ? AND direction = 'out'"),
              {rowsTakenWith(c, *table, *clause, *keyValues, deletions), kind, clientId});
}

// The rows the delete of `record`'s row took whose own deletions the account sent too (and that
// were not kept): each is settled as its own deletion would settle it, all in one statement, and
// any entry waiting for it goes. Its own record then finds nothing to write.
QHash<QString, qint64> settleDeletedWith(Connection &c, const SyncRecord &record, const QHash<QString, SyncRecord> &deletions,
                                         const QList<SyncKeptCopy> &copied) {
    QSet<QString> kept{record.label()};
    for (const SyncKeptCopy &copy : copied)
        kept.insert(copy.kind + u'/' + copy.clientId);
    // [kind, client id, revision, updated, deleted] of each, as one JSON list.
    QString settled;
    QHash<QString, qint64> done;
    {
        const auto seconds = [](const QDateTime &t) { return QString::number(db::integerFromSql(secondsOf(t)).value_or(0)); };
        const auto st = c.cached(QStringLiteral("SELECT kind, client_id FROM temp.sync_cascaded"));
        while (st->step()) {
            const QString label = db::textFromSql(st->value(0)).value_or(QString()) + u'/' + db::textFromSql(st->value(1)).value_or(QString());
            const auto deletion = deletions.constFind(label);
            if (deletion == deletions.constEnd() || kept.contains(label) || done.contains(label))
                continue;
            const SyncRecord &r = *deletion;
            done.insert(label, r.rev);
            settled += settled.isEmpty() ? u'[' : u',';
            settled += u'[';
            appendJsonString(settled, r.kind);
            settled += u',';
            appendJsonString(settled, r.clientId);
            settled += u',' + QString::number(r.rev) + u',' + seconds(r.updatedAt) + u',' +
                       (r.deletedAt ? seconds(*r.deletedAt) : QStringLiteral("null")) + u']';
        }
        st->reset();
    }
    if (settled.isEmpty())
        return done;
    settled += u']';
    const QString &list = settled;
    const QHash<QString, qint64> all = done;
    // A change of mine the account refused still takes its own record's way, which judges it.
    {
        const auto held = c.cached(QStringLiteral("SELECT kind, client_id FROM sync_held WHERE direction = 'out' AND status = 'forbidden'"));
        while (held->step())
            done.remove(db::textFromSql(held->value(0)).value_or(QString()) + u'/' + db::textFromSql(held->value(1)).value_or(QString()));
        held->reset();
    }
    // Each as pulled: the account's deletion, not this device's.
    c.execute(QStringLiteral("INSERT INTO sync_registry (kind, client_id, rev, local_updated_at, deleted_at, synced_rev, pulled_rev) "
                             "SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'), json_extract(value, '$[2]'), json_extract(value, '$[3]'), "
                             "json_extract(value, '$[4]'), json_extract(value, '$[2]'), json_extract(value, '$[2]') FROM json_each(?) WHERE true "
                             "ON CONFLICT (kind, client_id) DO UPDATE SET rev = excluded.rev, local_updated_at = excluded.local_updated_at, "
                             "deleted_at = excluded.deleted_at, synced_rev = excluded.synced_rev, pulled_rev = excluded.pulled_rev, "
                             "account_values = NULL, base_values = NULL"),
              {list});
    // Whatever was kept aside of them, as their own records would clear it.
    QList<QPair<QString, QString>> heldOf;
    {
        const auto held = c.cached(QStringLiteral("SELECT kind, client_id FROM sync_held WHERE direction = 'in'"));
        while (held->step()) {
            const QString kind = db::textFromSql(held->value(0)).value_or(QString());
            const QString clientId = db::textFromSql(held->value(1)).value_or(QString());
            if (all.contains(kind + u'/' + clientId))
                heldOf.append({kind, clientId});
        }
        held->reset();
    }
    for (const auto &[kind, clientId] : std::as_const(heldOf))
        c.execute(QStringLiteral("DELETE FROM sync_held WHERE kind = ? AND client_id = ? AND direction = 'in'"), {kind, clientId});
    return done;
}

void emptyGoneReferences(Connection &c, const QString &table, QJsonObject &data, QJsonObject &accountValues) {
    const QMultiHash<QString, CascadeLink> &links = emptyingLinks(c);
    QJsonObject emptied;
    // Here `child` names the table referred to.
    for (auto it = links.constFind(table); it != links.constEnd() && it.key() == table; ++it) {
        const QJsonValue value = data.value(it->from);
        if (value.isString() && goneHere(c, it->child, it->to, value.toString())) {
            emptied.insert(it->from, value);
            data.insert(it->from, QJsonValue::Null);
        }
    }
    if (!emptied.isEmpty())
        accountValues.insert(kEmptiedHere, emptied);
}

void settleEmptiedReferences(Connection &c, const QList<SyncedRevision> &taken) {
    QSet<QString> holding;
    {
        const auto st = c.cached(QStringLiteral("SELECT kind, client_id FROM sync_registry WHERE account_values IS NOT NULL AND "
                                                "json_type(account_values, '$.\"%1\"') = 'object'").arg(kEmptiedHere));
        while (st->step())
            holding.insert(db::textFromSql(st->value(0)).value_or(QString()) + u'/' + db::textFromSql(st->value(1)).value_or(QString()));
        st->reset();
    }
    if (holding.isEmpty())
        return;
    for (const SyncedRevision &r : taken) {
        if (!holding.contains(r.kind + u'/' + r.clientId))
            continue;
        const std::optional<QString> table = db::SyncTableMap::tableFor(r.kind);
        const std::optional<QString> where = table ? db::SyncTableMap::whereClause(*table) : std::nullopt;
        const std::optional<QStringList> keys = table ? db::SyncTableMap::keyValues(*table, r.clientId) : std::nullopt;
        if (!where || !keys)
            continue;
        const RowRead row = readRow(c, *table, *where, *keys);
        QJsonObject values = accountValuesOf(c, r.kind, r.clientId);
        QJsonObject emptied = values.value(kEmptiedHere).toObject();
        for (const QString &column : emptied.keys())
            if (!row.found || !row.data.value(column).isNull())
                emptied.remove(column);
        if (emptied.isEmpty())
            values.remove(kEmptiedHere);
        else
            values.insert(kEmptiedHere, emptied);
        c.execute(QStringLiteral("UPDATE sync_registry SET account_values = ? WHERE kind = ? AND client_id = ?"),
                  {values.isEmpty() ? SqlValue() : SqlValue(compact(values)), r.kind, r.clientId});
    }
}

bool goneHere(Connection &c, const QString &table, const QString &clientId) {
    const QStringList keys = db::SyncTableMap::keyColumns(table);
    return keys.size() == 1 && goneHere(c, table, keys.first(), clientId);
}

void fillEmptiedReferences(Connection &c, const QString &table, const QJsonObject &data) {
    const QMultiHash<QString, CascadeLink> &links = emptyingLinks(c);
    for (auto it = links.constBegin(); it != links.constEnd(); ++it) {
        const QJsonValue named = data.value(it->to);
        if (it->child != table || !named.isString())
            continue;
        const QString referring = it.key();
        const QString kind = db::SyncTriggers::kindFor(referring);
        const std::optional<QString> where = db::SyncTableMap::whereClause(referring);
        if (!where)
            continue;
        QStringList naming;
        {
            const auto st = c.cached(QStringLiteral("SELECT client_id FROM sync_registry WHERE kind = ? AND account_values IS NOT NULL "
                                                    "AND json_extract(account_values, ?) = ?"));
            st->bindAll({kind, QStringLiteral("$.\"%1\".\"%2\"").arg(kEmptiedHere, it->from), named.toString()});
            while (st->step())
                naming << db::textFromSql(st->value(0)).value_or(QString());
            st->reset();
        }
        for (const QString &clientId : std::as_const(naming)) {
            const std::optional<QStringList> keys = db::SyncTableMap::keyValues(referring, clientId);
            if (!keys)
                continue;
            QList<SqlValue> args{named.toString()};
            for (const QString &k : *keys)
                args << k;
            // The account's value, not a change of mine: the registry stays as it was, and what a
            // pending change started from holds the value too.
            Statement before(c.handle(), QStringLiteral("SELECT rev, local_updated_at, refused_turn, base_values FROM sync_registry "
                                                        "WHERE kind = ? AND client_id = ?"));
            before.bindAll({kind, clientId});
            if (!before.step())
                continue;
            const QList<SqlValue> kept{before.value(0), before.value(1), before.value(2), before.value(3)};
            before.reset();
            c.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 AND %2 IS NULL")
                          .arg(db::quoteIdentifier(referring), db::quoteIdentifier(it->from), *where),
                      args);
            QJsonObject values = accountValuesOf(c, kind, clientId);
            QJsonObject emptied = values.value(kEmptiedHere).toObject();
            emptied.remove(it->from);
            if (emptied.isEmpty())
                values.remove(kEmptiedHere);
            else
                values.insert(kEmptiedHere, emptied);
            const QString basePath = QStringLiteral("$.\"%1\"").arg(it->from);
            c.execute(QStringLiteral("UPDATE sync_registry SET rev = ?, local_updated_at = ?, refused_turn = ?, "
                                     "base_values = CASE WHEN ?4 IS NULL THEN NULL ELSE json_set(?4, ?, ?) END, account_values = ? "
                                     "WHERE kind = ? AND client_id = ?"),
                      {kept[0], kept[1], kept[2], kept[3], basePath, named.toString(),
                       values.isEmpty() ? SqlValue() : SqlValue(compact(values)), kind, clientId});
        }
    }
}

void placePulledTask(Connection &c, QJsonObject &data) {
    const QJsonValue parent = data.value(QStringLiteral("parent_id"));
    std::optional<QString> path;
    if (!parent.isString())
        path = QStringLiteral("/");
    else
        path = db::textFromSql(c.scalar(QStringLiteral("SELECT path || id || '/' FROM tasks WHERE id = ?"), {parent.toString()}));
    // A parent not here yet places it when it comes.
    if (!path)
        return;
    data.insert(QStringLiteral("path"), *path);
    data.insert(QStringLiteral("depth"), qint64(path->count(u'/') - 1));
}

void placeSubtreeAsPulled(Connection &c, const QString &taskId) {
    // The triggers file every row the placing moves; the registry is put back as it was.
    c.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS sync_placed (client_id TEXT PRIMARY KEY, rev INTEGER, "
                          "local_updated_at INTEGER, base_values TEXT, refused_turn INTEGER)"));
    c.exec(QStringLiteral("DELETE FROM temp.sync_placed"));
    c.execute(QStringLiteral("WITH RECURSIVE sub(id, level) AS (SELECT id, 1 FROM tasks WHERE parent_id = ?1 "
                             "UNION SELECT t.id, sub.level + 1 FROM tasks AS t JOIN sub ON t.parent_id = sub.id WHERE sub.level < 64) "
                             "INSERT INTO temp.sync_placed SELECT r.client_id, r.rev, r.local_updated_at, r.base_values, r.refused_turn "
                             "FROM sync_registry AS r WHERE r.kind = 'task' AND r.client_id IN (SELECT id FROM sub)"),
              {taskId});
    if (db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM temp.sync_placed LIMIT 1"))))
        return;
    db::followParent(c, taskId);
    c.exec(QStringLiteral("UPDATE sync_registry SET rev = p.rev, local_updated_at = p.local_updated_at, base_values = p.base_values, "
                          "refused_turn = p.refused_turn FROM temp.sync_placed AS p WHERE sync_registry.kind = 'task' AND "
                          "sync_registry.client_id = p.client_id"));
}

bool nestsInItself(Connection &c, const QString &taskId, const QJsonObject &data) {
    const QJsonValue parent = data.value(QStringLiteral("parent_id"));
    return parent.isString() && db::standsUnder(c, parent.toString(), taskId);
}

SyncKeptMove keepStanding(Connection &c, const QString &taskId, QJsonObject &data) {
    SyncKeptMove stayed;
    stayed.name = data.value(QStringLiteral("title")).toString();
    stayed.placeName = db::textFromSql(c.scalar(QStringLiteral("SELECT title FROM tasks WHERE id = ?"),
                                                {data.value(QStringLiteral("parent_id")).toString()}))
                           .value_or(QString());
    const auto st = c.cached(QStringLiteral("SELECT parent_id, path, depth FROM tasks WHERE id = ?"));
    st->bindAll({taskId});
    if (st->step()) {
        const std::optional<QString> parent = db::textFromSql(st->value(0));
        data.insert(QStringLiteral("parent_id"), parent ? QJsonValue(*parent) : QJsonValue());
        data.insert(QStringLiteral("path"), db::textFromSql(st->value(1)).value_or(QStringLiteral("/")));
        data.insert(QStringLiteral("depth"), db::integerFromSql(st->value(2)).value_or(0));
    }
    st->reset();
    return stayed;
}

void fileStanding(Connection &c, const SyncRecord &move) {
    // Started from the account's version, the move: that is what it changes.
    c.execute(QStringLiteral("UPDATE sync_registry SET rev = rev + 1, local_updated_at = %1, base_values = ? "
                             "WHERE kind = 'task' AND client_id = ?")
                  .arg(db::SyncTriggers::now()),
              {compact(move.data), move.clientId});
}

std::optional<SyncKeptMove> movedBack(Connection &c, const QString &taskId, const QJsonObject &data) {
    const auto st = c.cached(QStringLiteral("SELECT t.title, p.id, p.title FROM tasks AS t JOIN tasks AS p ON p.id = t.parent_id WHERE t.id = ?"));
    st->bindAll({taskId});
    std::optional<SyncKeptMove> undone;
    std::optional<QString> parent;
    if (st->step() && data.value(QStringLiteral("parent_id")) != QJsonValue(db::textFromSql(st->value(1)).value_or(QString()))) {
        undone = SyncKeptMove{};
        undone->name = db::textFromSql(st->value(0)).value_or(QString());
        parent = db::textFromSql(st->value(1));
        undone->placeName = db::textFromSql(st->value(2)).value_or(QString());
    }
    st->reset();
    if (!undone || !parent)
        return std::nullopt;
    // Only where the account's move of that parent waits here because it would close a loop
    // through this task: anything else that moves it is a later change like any other.
    const std::optional<QString> parentsParent = db::textFromSql(
        c.scalar(QStringLiteral("SELECT json_extract(record, '$.data.parent_id') FROM sync_held WHERE kind = 'task' AND "
                                "client_id = ? AND direction = ? AND status = ?"),
                 {*parent, kIn, kParked}));
    if (!parentsParent || !(*parentsParent == taskId || db::standsUnder(c, *parentsParent, taskId)))
        return std::nullopt;
    return undone;
}

void keepQuietly(Connection &c, const SyncRecord &record) {
    noteHeld(c, record.kind, record.clientId, kIn, kParked, QString(), record.rev, record.arrivedText());
}

bool underGone(Connection &c, const QString &table, const SyncRecord &record) {
    if (record.isDeletion())
        return false;
    const QString project = record.projectId.value_or(record.data.value(QStringLiteral("project_id")).toString());
    if (table != QStringLiteral("projects") && !project.isEmpty() && goneHere(c, QStringLiteral("projects"), QStringLiteral("id"), project))
        return true;
    const QMultiHash<QString, CascadeLink> &links = parentLinks(c);
    // Here `child` names the table above.
    for (auto it = links.constFind(table); it != links.constEnd() && it.key() == table; ++it) {
        const QJsonValue value = record.data.value(it->from);
        if (value.isString() && db::SyncTableMap::keyColumns(it->child) == QStringList{it->to} &&
            goneHere(c, it->child, it->to, value.toString()))
            return true;
    }
    return false;
}

namespace {

const QString kNextTaskNumber = QStringLiteral("next_task_number");

// Whether `row` holds `base`'s values in every column but the task number.
bool apartOnlyInNumber(const QJsonObject &base, const QJsonObject &row) {
    if (base.isEmpty())
        return false;
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (it.key() == kNextTaskNumber)
            continue;
        const auto before = base.constFind(it.key());
        if (before == base.constEnd() || sqlOf(*before, it.key()) != sqlOf(it.value(), it.key()))
            return false;
    }
    return true;
}

} // namespace

bool onlyBookkeeping(Connection &c, const QString &projectId) {
    const RowRead row = readRow(c, QStringLiteral("projects"), QStringLiteral("id = ?"), {projectId});
    return row.found && apartOnlyInNumber(registryObject(c, QStringLiteral("base_values"), QStringLiteral("project"), projectId), row.data);
}

bool pulledOnlyBookkeeping(Connection &c, const SyncRecord &record) {
    if (record.kind != QStringLiteral("project") || record.isDeletion())
        return false;
    const QJsonObject base = registryObject(c, QStringLiteral("base_values"), record.kind, record.clientId);
    return !base.isEmpty() && apartOnlyInNumber(overlaid(base, accountValuesOf(c, record.kind, record.clientId)), record.data);
}

void keepOverBookkeeping(Connection &c, const SyncRecord &record) {
    // Files itself as a further change of mine: the revision moves on below anyway.
    keepReservedNumber(c, record.clientId, record.data.value(kNextTaskNumber).toInteger(0));
    // What it starts from, as this device shows it (a key moved aside here stays moved).
    QJsonObject base = record.data;
    const QJsonObject shownApart = accountValuesOf(c, record.kind, record.clientId);
    if (!shownApart.isEmpty())
        if (const RowRead here = readRow(c, QStringLiteral("projects"), QStringLiteral("id = ?"), {record.clientId}); here.found)
            for (auto it = shownApart.begin(); it != shownApart.end(); ++it)
                if (here.data.contains(it.key()))
                    base.insert(it.key(), here.data.value(it.key()));
    c.execute(QStringLiteral("UPDATE sync_registry SET synced_rev = ?, rev = MAX(rev, ?), base_values = ? "
                             "WHERE kind = ? AND client_id = ?"),
              {record.rev, record.rev + 1, compact(base), record.kind, record.clientId});
}

std::optional<qint64> reservedNumber(Connection &c, const QString &projectId) {
    return db::integerFromSql(c.scalar(QStringLiteral("SELECT next_task_number FROM projects WHERE id = ?"), {projectId}));
}

bool keepReservedNumber(Connection &c, const QString &projectId, qint64 reserved) {
    c.execute(QStringLiteral("UPDATE projects SET next_task_number = ? WHERE id = ? AND next_task_number < ?"),
              {reserved, projectId, reserved});
    return c.changes() > 0;
}

bool reserveNumberOf(Connection &c, const QString &projectId, qint64 number) { return keepReservedNumber(c, projectId, number + 1); }

bool pulledVersionWaits(Connection &c, const QString &kind, const QString &clientId) {
    return !db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM sync_held WHERE kind = ? AND client_id = ? AND direction = 'in' AND "
                                               "status = 'waiting'"),
                                {kind, clientId}));
}

void settleKept(Connection &c, const QList<SyncKeptCopy> &copied, const QHash<QString, SyncRecord> &deletions) {
    for (const SyncKeptCopy &copy : copied) {
        // The account still holds it, under a row it deleted that may come back ("Apply mine
        // again"): its version is kept quietly, written again when that row returns. Not when the
        // account deleted it too (the deletion lost here only to my change, which is in the archive).
        const bool deletedThere = deletions.contains(copy.kind + u'/' + copy.clientId);
        // A first revision the account refused is settled here too, yet the account never had it.
        const auto st = c.cached(QStringLiteral("SELECT synced_rev, local_updated_at, project_id FROM sync_registry AS r "
                                                "WHERE kind = ?1 AND client_id = ?2 AND synced_rev > 0 AND NOT EXISTS "
                                                "(SELECT 1 FROM sync_held AS h WHERE h.kind = ?1 AND h.client_id = ?2 AND "
                                                "h.direction = 'out' AND h.rev <= 1 AND h.record IS NULL AND h.restored = 0 AND "
                                                "h.status IN ('forbidden', 'quarantined', 'declined', ?3))"));
        st->bindAll({copy.kind, copy.clientId, kParked});
        if (!deletedThere && st->step()) {
            SyncRecord account;
            account.kind = copy.kind;
            account.clientId = copy.clientId;
            account.rev = db::integerFromSql(st->value(0)).value_or(0);
            // Its revision before the delete: the delete filed one more.
            const bool pending = account.rev < copy.rev;
            account.updatedAt = timeFrom(st->value(1)).value_or(QDateTime());
            account.projectId = db::textFromSql(st->value(2));
            st->reset();
            // A pending change is in the archive; the account has the row it started from.
            const QJsonObject base = registryObject(c, QStringLiteral("base_values"), copy.kind, copy.clientId);
            account.data = pending ? overlaid(copy.data, base) : copy.data;
            if (!copy.data.isEmpty() && (!pending || !base.isEmpty()))
                keepQuietly(c, account);
        } else {
            st->reset();
        }
        c.execute(QStringLiteral("DELETE FROM sync_registry WHERE kind = ? AND client_id = ?"), {copy.kind, copy.clientId});
        c.execute(QStringLiteral("DELETE FROM sync_held WHERE kind = ? AND client_id = ? AND direction = 'out'"), {copy.kind, copy.clientId});
    }
}

} // namespace tovrin::sync_keeping

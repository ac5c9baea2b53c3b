#include "core/db/app_database.h"
#include "core/db/db_errors.h"
#include "core/db/maintenance.h"
#include "core/db/sql_value.h"
#include "core/db/sync_registry.h"
#include "core/db/sync_table_map.h"
#include "core/db/sync_triggers.h"
#include "core/db/tables/all_tables.h"
#include "core/enums/stored_enums.h"
#include "core/sync/sync_keeping.h"
#include "core/sync/sync_local_repository.h"
#include "core/sync/sync_store_rows.h"
#include "core/utils/app_logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>

#include <cmath>

namespace tovrin {

using db::Connection;
using db::SqlValue;
using db::Statement;

namespace {

using namespace sync_store;
using namespace sync_keeping;

const QString kRegistry = QStringLiteral("sync_registry");

QString describe(const std::exception &e) { return QString::fromUtf8(e.what()); }


// "CASE kind WHEN 'project' THEN 0 … ELSE 15 END"; the kinds are our own constants.
QString rankExpression() {
    QString sql = QStringLiteral("CASE kind");
    const QStringList &kinds = SyncUsecases::kindsInOrder();
    for (int i = 0; i < kinds.size(); ++i)
        sql += QStringLiteral(" WHEN %1 THEN %2").arg(db::quoteTextLiteral(kinds[i])).arg(i);
    return sql + QStringLiteral(" ELSE %1 END").arg(kinds.size());
}


// Same rule as the tasks' legacy suffix (the tasks library sits above this one): lower-cased
// id without "-", padded with "0" and cut to three characters.
QString legacySuffixFor(const QString &id) {
    QString s = id.toLower().remove(u'-');
    while (s.size() < 3)
        s += u'0';
    return s.left(3);
}


void upsertRow(Connection &c, const QString &table, const QStringList &keyColumns, QJsonObject data) {
    if (data.isEmpty())
        return;
    QStringList columns;
    QStringList updates;
    QList<SqlValue> values;
    for (auto it = data.begin(); it != data.end(); ++it) {
        const std::optional<QString> quoted = db::SyncTableMap::quotedColumn(table, it.key());
        if (!quoted)
            throw std::invalid_argument(("unknown column \"" + it.key() + "\" of " + table).toStdString());
        columns << *quoted;
        values << sqlOf(it.value(), it.key());
        if (!keyColumns.contains(it.key()))
            updates << *quoted + QStringLiteral(" = excluded.") + *quoted;
    }
    QStringList conflict;
    for (const QString &k : keyColumns)
        conflict << db::quoteIdentifier(k);
    if (updates.isEmpty())
        updates << conflict.first() + QStringLiteral(" = ") + conflict.first();
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // Never INSERT OR REPLACE: it deletes the row first, and the delete cascades to its children.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO UPDATE SET %5")
                            .arg(db::quoteIdentifier(table), columns.join(u','), marks.join(u','), conflict.join(u','),
                                 updates.join(u','));
    c.execute(sql, values);
}


// The longest text a pulled value may carry; larger ones could never travel back in a batch.
constexpr qsizetype kMaxPulledText = 1000000;

// Why a pulled value does not fit its column, or nothing when it does.
std::optional<QString> misfit(const db::Column &column, const QJsonValue &v) {
    if (v.isNull())
        return column.nullable ? std::nullopt : std::optional<QString>(QStringLiteral("a required value is empty"));
    switch (column.type) {
    case db::ValueType::Text: {
        if (!v.isString())
            return QStringLiteral("a text value is not text");
        const qsizetype length = v.toString().size();
        if (length > kMaxPulledText)
            return QStringLiteral("a text value is too long");
        if ((column.bounds.min >= 0 && length < column.bounds.min) || (column.bounds.max >= 0 && length > column.bounds.max))
            return QStringLiteral("a text value has the wrong length");
        return std::nullopt;
    }
    case db::ValueType::Boolean:
        if (v.isBool() || (v.isDouble() && (v.toDouble() == 0 || v.toDouble() == 1)))
            return std::nullopt;
        return QStringLiteral("a yes-or-no value is neither");
    case db::ValueType::Integer:
    case db::ValueType::DateTime: {
        if (v.isBool() && column.type == db::ValueType::Integer)
            return std::nullopt;
        const double d = v.toDouble();
        if (!v.isDouble() || !std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > kLargestExactJsonInteger)
            return QStringLiteral("a number value is not a whole number in range");
        return std::nullopt;
    }
    }
    return std::nullopt;
}


// A pulled name as the user is shown it: on one line, and short.
QString shownName(const QString &name) {
    constexpr qsizetype kLongest = 40;
    const QString line = name.simplified();
    if (line.size() <= kLongest)
        return line;
    qsizetype cut = kLongest - 1;
    if (line.at(cut - 1).isHighSurrogate())
        --cut;
    return line.left(cut) + u'\u2026';
}

// A pulled live record is checked before anything is written: every column known, every value
// fitting its column, every enum name one this version reads back, the key columns inside the
// data equal to the record's own key, and the project the data belongs to equal to the project
// the record came with.
std::optional<SyncApplyOutcome> checkPulled(Connection &c, const SyncRecord &record, const QString &table,
                                            const QStringList &keyValues) {
    if (record.isDeletion())
        return std::nullopt;
    const db::TableSchema *schema = db::tableSchema(table);
    if (!schema)
        return outcome(SyncApplyResult::Failed, QStringLiteral("This version of Tovrin does not know this kind of record."));
    // A name this version cannot read back would fail every read of its table: the record waits,
    // as one of a kind this version does not know, and a later version applies it.
    std::optional<SyncApplyOutcome> unknownName;
    for (auto it = record.data.begin(); it != record.data.end(); ++it) {
        const qsizetype i = schema->indexOf(it.key());
        if (i < 0)
            return outcome(SyncApplyResult::Failed, QStringLiteral("It holds a field this version of Tovrin does not know."));
        if (const std::optional<QString> why = misfit(schema->column(i), it.value()))
            return outcome(SyncApplyResult::Refused, QStringLiteral("It arrived damaged: ") + *why + u'.');
        const StoredEnumColumn *named = storedEnumColumn(table, it.key());
        if (named && it.value().isString() && !named->knows(it.value().toString()) && !unknownName)
            unknownName = outcome(SyncApplyResult::Failed, QStringLiteral("This version of Tovrin does not know the ") + named->what +
                                                               QStringLiteral(" \u201c") + shownName(it.value().toString()) +
                                                               QStringLiteral("\u201d."));
    }
    const QStringList keyColumns = db::SyncTableMap::keyColumns(table);
    for (qsizetype i = 0; i < keyColumns.size(); ++i) {
        const QJsonValue v = record.data.value(keyColumns[i]);
        if (!v.isString() || v.toString() != keyValues.value(i))
            return outcome(SyncApplyResult::Refused, QStringLiteral("It arrived damaged: its content names another record."));
    }
    if (!record.projectId)
        return unknownName;
    const QString expression = db::SyncTriggers::projectExpression(table, u"d", allTableNames());
    if (expression == QStringLiteral("NULL"))
        return unknownName;
    QStringList columns;
    QList<SqlValue> values;
    for (auto it = record.data.begin(); it != record.data.end(); ++it) {
        columns << QStringLiteral("? AS ") + db::quoteIdentifier(it.key());
        values << sqlOf(it.value(), it.key());
    }
    const SqlValue project = c.scalar(QStringLiteral("SELECT %1 FROM (SELECT %2) AS d").arg(expression, columns.join(u',')), values);
    if (!db::isNull(project) && db::textFromSql(project) != *record.projectId)
        return outcome(SyncApplyResult::Refused, QStringLiteral("It arrived damaged: it belongs to another project than it came with."));
    if (unknownName)
        return unknownName;
    if (db::isNull(project))
        return outcome(SyncApplyResult::Failed, QStringLiteral("It waits for the record it belongs to."));
    return std::nullopt;
}

// A free value for a name column: "name 2", "name 3", … among rows matching `scope`, the name cut
// so that the result still fits the column (other devices refuse a name that is too long).
QString freeName(Connection &c, const QString &table, const QString &column, const QString &name,
                 const QString &scope, const QList<SqlValue> &scopeArgs) {
    const db::TableSchema *schema = db::tableSchema(table);
    const qsizetype longest = schema ? schema->column(schema->indexOf(column)).bounds.max : -1;
    for (int n = 2; n < 100000; ++n) {
        const QString suffix = u' ' + QString::number(n);
        const QString candidate = (longest >= 0 ? name.left(longest - suffix.size()) : name) + suffix;
        QList<SqlValue> args = scopeArgs;
        args.prepend(candidate);
        if (db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?%3").arg(db::quoteIdentifier(table), db::quoteIdentifier(column), scope), args)))
            return candidate;
    }
    throw std::runtime_error("no free name");
}

// A project key no other project holds, made from the base of `key` (its letters, without the
// number an earlier move gave it: PRS2 gives PRS3, never PRS22) and a number, within six
// characters. The key `projectId` has now counts as free for it; `pulledKey` is the key of the
// project arriving.
QString freeProjectKey(Connection &c, const QString &key, const QString &projectId, const QString &pulledKey) {
    QString base = key;
    while (base.size() > 1 && base.back().isDigit())
        base.chop(1);
    for (int n = 2; n < 100000; ++n) {
        const QString number = QString::number(n);
        const QString candidate = base.left(6 - number.size()) + number;
        if (candidate != pulledKey &&
            db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM projects WHERE key = ? AND id <> ?"), {candidate, projectId})))
            return candidate;
    }
    throw std::runtime_error("no free project key");
}

// Whether the local project of a key clash gives the key to the pulled one. A move is pushed, so
// only the user's own project ever moves: it yields to another account's project whatever the
// ids, and of two of the user's own the one with the larger id yields (a pulled project the roles
// do not tell of yet counts as the user's here; should it be another account's, the local one
// yields once the roles tell). Another account's project, and one whose roles are not known, never
// moves here; the pulled one shows a key of its own on this device instead. While its roles are
// not known, a project that never reached the account is the user's own, and yields.
bool localProjectYields(Connection &c, const ProjectStandings &standings, const QString &localId, const QString &pulledId) {
    using Standing = ProjectStandings::Standing;
    switch (standings.of(localId)) {
    case Standing::Others:
        return false;
    case Standing::Unknown:
        return db::integerFromSql(c.scalar(QStringLiteral("SELECT synced_rev FROM sync_registry WHERE kind = 'project' AND client_id = ?"),
                                           {localId}))
                   .value_or(0) == 0;
    case Standing::Own:
        break;
    }
    return standings.of(pulledId) == Standing::Others || localId > pulledId;
}


// Tells the user that a project shows another key here. A listed replaced change of the same
// project is never overwritten by this notice.
void noteKeyMoved(Connection &c, const QString &projectId, const QString &oldKey, const QString &newKey, const QString &otherName) {
    const QJsonObject note{{QStringLiteral("projectId"), projectId},
                           {QStringLiteral("oldKey"), oldKey},
                           {QStringLiteral("newKey"), newKey},
                           {QStringLiteral("otherName"), otherName}};
    const qint64 rev = db::integerFromSql(c.scalar(QStringLiteral("SELECT rev FROM sync_registry WHERE kind = 'project' AND client_id = ?"),
                                                   {projectId}))
                           .value_or(0);
    c.execute(QStringLiteral("INSERT INTO sync_held (kind, client_id, direction, status, reason, rev, record, noted_at, account_id) "
                             "VALUES ('project', ?, 'out', 'keymoved', '', ?, ?, ?, (SELECT owner_id FROM sync_state WHERE id = 1)) "
                             "ON CONFLICT (kind, client_id, direction) DO UPDATE SET status = excluded.status, reason = excluded.reason, "
                             "rev = excluded.rev, record = excluded.record, noted_at = excluded.noted_at, account_id = excluded.account_id, "
                             "restored = 0 WHERE sync_held.status <> 'replaced'"),
              {projectId, rev, compact(note), db::toSql(db::currentStoredTime())});
}

// Moves the key of a project whose key here is already not the account's: the account keeps
// its key, so the move is not a change to push.
void moveShownKey(Connection &c, const QString &projectId, const QString &key) {
    const QList<SqlValue> before = [&] {
        Statement st(c.handle(), QStringLiteral("SELECT rev, synced_rev, local_updated_at FROM sync_registry WHERE kind = 'project' AND client_id = ?"));
        st.bind(1, projectId);
        return st.step() ? QList<SqlValue>{st.value(0), st.value(1), st.value(2)} : QList<SqlValue>{};
    }();
    c.execute(QStringLiteral("UPDATE projects SET key = ? WHERE id = ?"), {key, projectId});
    if (before.size() == 3)
        c.execute(QStringLiteral("UPDATE sync_registry SET rev = ?, synced_rev = ?, local_updated_at = ? WHERE kind = 'project' AND client_id = ?"),
                  {before[0], before[1], before[2], projectId});
}

// Two devices can create rows with the same unique value offline. A pulled row is never changed
// here: it is written as the account has it, or waits. Of two rows, the one with the smaller
// client id keeps the value on every device; when that is the local row, the pulled one waits
// until the other device has moved its row and the moved copy arrives. Otherwise the local row
// moves, and that change is pushed like any edit:
// - a label or version name takes " 2", " 3", …; a task takes the project's next free number;
// - a catalog tag or commit link with the same value is the same thing twice: the local copy goes;
// - a project key is never a reason to wait. Only the user's own project ever moves at the
//   account: it gives the key to another account's project, and of two of the user's own the one
//   with the smaller id keeps it (localProjectYields). When the local project yields, it takes a
//   free key and the move is pushed like any edit (a project that shows a key of its own here only
//   moves that key); otherwise the pulled one shows a free key on this device only, the account
//   keeping its key, which every push of it sends back. Should the account refuse a pushed move,
//   its copy comes back as a pulled project and takes a key on this device only. Either way the
//   user is told which project shows which key and why;
// - a repository can be linked once: the pulled link waits, listed.
// Answers the outcome when the record must wait; nothing when its values are free now.
// A pulled project that shows another key here gets that key in `data` and the account's in
// `accountValues`.
std::optional<SyncApplyOutcome> settleClashes(Connection &c, const QString &table, const SyncRecord &record,
                                              const QStringList &keyValues, const ProjectStandings &standings,
                                              QJsonObject &data, QJsonObject &accountValues, bool &movedHere) {
    const db::TableSchema *schema = db::tableSchema(table);
    const QStringList keyColumns = db::SyncTableMap::keyColumns(table);
    for (const QStringList &unique : schema->uniqueKeys()) {
        QStringList match;
        QList<SqlValue> args;
        bool complete = true;
        for (const QString &column : unique) {
            const QJsonValue v = record.data.value(column);
            if (v.isUndefined() || v.isNull()) {
                complete = false;
                break;
            }
            match << db::quoteIdentifier(column) + QStringLiteral(" = ?");
            args << sqlOf(v, column);
        }
        if (!complete)
            continue;
        QStringList other;
        for (qsizetype i = 0; i < keyColumns.size(); ++i) {
            other << db::quoteIdentifier(keyColumns[i]) + QStringLiteral(" = ?");
            args << keyValues.value(i);
        }
        QStringList selected;
        for (const QString &k : keyColumns)
            selected << db::quoteIdentifier(k);
        Statement st(c.handle(), QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND NOT (%4) LIMIT 1")
                                     .arg(selected.join(u','), db::quoteIdentifier(table), match.join(QStringLiteral(" AND ")),
                                          other.join(QStringLiteral(" AND "))));
        st.bindAll(args);
        if (!st.step())
            continue;
        QStringList localKey;
        for (qsizetype i = 0; i < keyColumns.size(); ++i)
            localKey << db::textFromSql(st.value(int(i))).value_or(QString());
        st.reset();
        const QString localId = localKey.join(u'/');
        QList<SqlValue> keyArgs;
        for (const QString &k : localKey)
            keyArgs << k;
        const QString where = *db::SyncTableMap::whereClause(table);
        const QString now = QString::number(db::currentStoredTime().toSecsSinceEpoch());
        if (table != QStringLiteral("projects") && table != QStringLiteral("repo_connections") && localId < record.clientId)
            return outcome(SyncApplyResult::Failed,
                           QStringLiteral("It has the same name or number as a record here; it waits for the other device to move it."));
        if (table == QStringLiteral("projects")) {
            const QString key = record.data.value(QStringLiteral("key")).toString();
            const QString pulledName = record.data.value(QStringLiteral("name")).toString();
            const QString localName = db::textFromSql(c.scalar(QStringLiteral("SELECT name FROM projects WHERE id = ?"), {localId})).value_or(QString());
            const bool localShowsItsOwn = !accountValuesOf(c, QStringLiteral("project"), localId).isEmpty();
            if (localShowsItsOwn || localProjectYields(c, standings, localId, record.clientId)) {
                const QString moved = freeProjectKey(c, key, localId, key);
                if (localShowsItsOwn) {
                    moveShownKey(c, localId, moved);
                } else {
                    c.execute(QStringLiteral("UPDATE projects SET key = ?, updated_at = %1 WHERE id = ?").arg(now), {moved, localId});
                    movedHere = true;
                }
                noteKeyMoved(c, localId, key, moved, pulledName);
            } else {
                // Shown as before when it already shows a key of its own for this account key.
                const QJsonObject before = accountValuesOf(c, QStringLiteral("project"), record.clientId);
                const std::optional<QString> shown =
                    before.value(QStringLiteral("key")) == QJsonValue(key)
                        ? db::textFromSql(c.scalar(QStringLiteral("SELECT key FROM projects WHERE id = ?"), {record.clientId}))
                        : std::nullopt;
                const QString local = shown ? *shown : freeProjectKey(c, key, record.clientId, key);
                data.insert(QStringLiteral("key"), local);
                accountValues.insert(QStringLiteral("key"), key);
                if (!shown)
                    noteKeyMoved(c, record.clientId, key, local, localName);
            }
        } else if (table == QStringLiteral("labels") || table == QStringLiteral("versions")) {
            const QString name = record.data.value(QStringLiteral("name")).toString();
            QString scope = QStringLiteral(" AND project_id = ?");
            QList<SqlValue> scopeArgs{sqlOf(record.data.value(QStringLiteral("project_id")), QStringLiteral("project_id"))};
            if (table == QStringLiteral("versions")) {
                scope += QStringLiteral(" AND build_number IS ?");
                scopeArgs << sqlOf(record.data.value(QStringLiteral("build_number")), QStringLiteral("build_number"));
            }
            QList<SqlValue> update{freeName(c, table, QStringLiteral("name"), name, scope, scopeArgs)};
            update << keyArgs;
            c.execute(QStringLiteral("UPDATE %1 SET name = ? WHERE %2").arg(db::quoteIdentifier(table), where), update);
            movedHere = true;
        } else if (table == QStringLiteral("tasks")) {
            const SqlValue project = sqlOf(record.data.value(QStringLiteral("project_id")), QStringLiteral("project_id"));
            const qint64 next = db::integerFromSql(c.scalar(QStringLiteral("SELECT MAX(number) + 1 FROM tasks WHERE project_id = ?"), {project})).value_or(1);
            QList<SqlValue> update{next};
            update << keyArgs;
            c.execute(QStringLiteral("UPDATE tasks SET number = ?, updated_at = %1 WHERE %2").arg(now, where), update);
            c.execute(QStringLiteral("UPDATE projects SET next_task_number = ? WHERE id = ? AND next_task_number <= ?"),
                      {next + 1, project, next});
            movedHere = true;
        } else if (table == QStringLiteral("project_tag_catalog") || table == QStringLiteral("commit_links")) {
            c.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(db::quoteIdentifier(table), where), keyArgs);
            movedHere = true;
        } else if (table == QStringLiteral("repo_connections")) {
            return outcome(SyncApplyResult::Failed, QStringLiteral("Its repository is already linked here."));
        } else {
            return outcome(SyncApplyResult::Failed, QStringLiteral("It clashes with a record here."));
        }
    }
    return std::nullopt;
}

// True when writing `pulled` would change none of the values `local` holds.
bool sameContent(const QJsonObject &local, const QJsonObject &pulled) {
    for (auto it = pulled.begin(); it != pulled.end(); ++it) {
        const auto here = local.constFind(it.key());
        if (here == local.constEnd() || sqlOf(*here, it.key()) != sqlOf(it.value(), it.key()))
            return false;
    }
    return true;
}

// The same values apart from when each was written: a refused change the account came to hold.
bool sameValues(QJsonObject mine, QJsonObject account) {
    mine.remove(QStringLiteral("updated_at"));
    account.remove(QStringLiteral("updated_at"));
    return sameContent(mine, account);
}

// A pulled row that cannot stand here, kept quietly (see sync_keeping::underGone); tried again in
// this write's next pass, as what it hangs from may come with it. A deletion of mine that it
// overtook at the account (the row was changed there after I deleted it with what held it) is
// listed as replaced, and the account's version is the one this device holds now, kept quietly:
// no push could ever send the deletion, as the account keeps answering with the later change.
SyncApplyOutcome keptQuietly(Connection &c, const SyncRecord &record, const std::optional<LocalVersion> &local) {
    if (local && local->pending && !local->bookkeeping &&
        !db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM sync_registry WHERE kind = ? AND client_id = ? AND deleted_at IS NOT NULL"),
                             {record.kind, record.clientId}))) {
        noteReplaced(c, record.kind, record.clientId, local->rev, QJsonObject(), false);
        c.execute(QStringLiteral("UPDATE sync_registry SET rev = ?, local_updated_at = ?, synced_rev = ?, base_values = NULL "
                                 "WHERE kind = ? AND client_id = ?"),
                  {record.rev, secondsOf(record.updatedAt), record.rev, record.kind, record.clientId});
    }
    keepQuietly(c, record);
    SyncApplyOutcome kept = outcome(SyncApplyResult::Failed);
    kept.parked = true;
    return kept;
}

// A deletion under one that waits for the pull's end: that one's delete settles it there.
SyncApplyOutcome waitsUnderAnother() {
    SyncApplyOutcome later = outcome(SyncApplyResult::Failed, QStringLiteral("It waits for the rest of the changes that came with it."));
    later.untilPullEnds = true;
    later.underWaiting = true;
    return later;
}

// A pulled deletion this device has settled already, at its revision or a later one (the delete
// of a row above it took its row and settled it): nothing to write, and no savepoint for it.
// Failed (not known settled) sends it the whole way.
SyncApplyOutcome settledAlready(Connection &c, const SyncRecord &record, const QString &t, const QString &clause,
                                const QStringList &keyValues, bool anyHeld) {
    const auto settled = c.cached(QStringLiteral(
        "SELECT 1 FROM sync_registry AS r WHERE r.kind = ? AND r.client_id = ? AND r.deleted_at IS NOT NULL AND r.synced_rev = r.rev "
        "AND r.rev >= ? AND NOT EXISTS (SELECT 1 FROM sync_held AS h WHERE h.kind = r.kind AND h.client_id = r.client_id AND "
        "h.direction = 'out' AND h.status = 'forbidden')"));
    settled->bindAll({record.kind, record.clientId, record.rev});
    const bool known = settled->step();
    settled->reset();
    if (!known)
        return outcome(SyncApplyResult::Failed);
    QList<SqlValue> args;
    for (const QString &k : keyValues)
        args << k;
    if (!db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(db::quoteIdentifier(t), clause), args)))
        return outcome(SyncApplyResult::Failed);
    SyncApplyOutcome skipped = outcome(SyncApplyResult::Skipped);
    if (anyHeld) {
        c.execute(QStringLiteral("DELETE FROM sync_held WHERE kind = ? AND client_id = ? AND direction = 'in'"), {record.kind, record.clientId});
        skipped.wasHeld = c.changes() > 0;
    }
    return skipped;
}

// Whether the revision the registry holds of `record` came here in a pull, not from this device.
bool pulledHere(Connection &c, const SyncRecord &record) {
    return !db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM sync_registry WHERE kind = ? AND client_id = ? AND pulled_rev = rev"),
                                {record.kind, record.clientId}));
}

// A change of mine the account refused, as its entry keeps it.
struct Refusal {
    qint64 rev = 0;
    // The account's copy came back over it.
    bool restored = false;
    // My refused version, when the account's copy that came back differed; none for a deletion.
    std::optional<QJsonObject> mine;
};

std::optional<Refusal> refusalOf(Connection &c, const QString &kind, const QString &clientId) {
    const auto st = c.cached(QStringLiteral("SELECT rev, restored, record FROM sync_held WHERE kind = ? AND client_id = ? AND "
                                            "direction = 'out' AND status = 'forbidden'"));
    st->bindAll({kind, clientId});
    std::optional<Refusal> out;
    if (st->step()) {
        out.emplace();
        out->rev = db::integerFromSql(st->value(0)).value_or(0);
        out->restored = db::integerFromSql(st->value(1)).value_or(0) != 0;
        if (const std::optional<QString> json = db::textFromSql(st->value(2)))
            out->mine = QJsonDocument::fromJson(json->toUtf8()).object();
    }
    st->reset();
    return out;
}

// The account's own version going back to it (a sign-in sends every row again) over a refusal
// of mine whose account's copy came back: the verdict on it is none on my refused version.
bool echoesRestoredRefusal(Connection &c, const SyncedRevision &r) {
    return !db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM sync_registry AS r JOIN sync_held AS h ON h.kind = r.kind AND "
                                               "h.client_id = r.client_id AND h.direction = 'out' AND h.status = 'forbidden' AND "
                                               "h.restored = 1 WHERE r.kind = ? AND r.client_id = ? AND r.rev = ? AND r.pulled_rev = r.rev"),
                                {r.kind, r.clientId, r.rev}));
}

// Writes one pulled record unless the local version has moved past it since the page was read:
// the win rule is checked here, inside the write, so an edit made meanwhile is never overwritten.
// A local change the server refused gives way to the server's copy until the next local change.
SyncApplyOutcome applyOne(Connection &c, const SyncRecord &record, const QString &t, const QStringList &keyValues,
                          const QString &clause, ProjectStandings &standings, QSet<QString> &arrived, const SyncKeeping &keeping,
                          const QHash<QString, SyncRecord> &deletions, const QSet<QString> &waiting,
                          const QSet<QString> &projectsGoing, const QSet<QString> &editedHere, const QSet<QString> &takers) {
    const std::optional<LocalVersion> local = registryVersion(c, record.kind, record.clientId);
    // My change of this revision was answered "applied", yet the account holds another copy at
    // it: it kept its own, as mine was not later. Mine is then a change it did not take, listed
    // as any pending change its copy replaces. My own copy coming back is no such thing, nor is
    // the account's copy once mine is listed.
    std::optional<LocalVersion> weighed = local;
    const bool keptOverMine =
        local && !local->pending && local->rev == record.rev && !pulledHere(c, record) &&
        !(record.kind == QStringLiteral("project") && onlyBookkeeping(c, record.clientId)) &&
        db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM sync_held WHERE kind = ? AND client_id = ? AND direction = ?"),
                            {record.kind, record.clientId, kOut}));
    if (keptOverMine)
        weighed->pending = true;
    const std::optional<Refusal> refusal = refusalOf(c, record.kind, record.clientId);
    // Once: the account's later versions are the account's, even where its revision comes back
    // to the refused one.
    const bool restoring = refusal && !refusal->restored && local && local->rev == refusal->rev;
    // Mine keeps a tie here, pending or answered "applied", yet the account keeps the copy it
    // holds at one: unless they agree, mine goes out past the account's revision, as its push
    // would have won the tie had it come first.
    const bool mineAtATie = SyncUsecases::tiesPending(record, local) ||
                            (keptOverMine && local->updatedAt && record.updatedAt == *local->updatedAt);
    if (!restoring && (!SyncUsecases::remoteWins(record, local) || mineAtATie)) {
        SyncApplyOutcome mineWins = outcome(SyncApplyResult::Skipped);
        // The numbers the account reserved stay reserved here: tasks may hold them.
        if (t == QStringLiteral("projects") && !record.isDeletion())
            mineWins.movedHere = keepReservedNumber(c, record.clientId, record.data.value(QStringLiteral("next_task_number")).toInteger(0));
        if (mineAtATie) {
            RowRead row = readRow(c, t, clause, keyValues);
            row.data = overlaid(row.data, accountValuesOf(c, record.kind, record.clientId));
            if (record.isDeletion() ? row.found : !row.found || !sameContent(row.data, record.data)) {
                c.execute(QStringLiteral("UPDATE sync_registry SET synced_rev = ?, rev = MAX(rev, ?) WHERE kind = ? AND client_id = ?"),
                          {record.rev, record.rev + 1, record.kind, record.clientId});
                mineWins.movedHere = true;
            }
        }
        return mineWins;
    }
    if (std::optional<SyncApplyOutcome> unfit = checkPulled(c, record, t, keyValues)) {
        if (unfit->result == SyncApplyResult::Failed && underGone(c, t, record))
            return keptQuietly(c, record, weighed);
        return *unfit;
    }
    QJsonObject accountValues;
    bool movedHere = false;
    std::optional<qint64> reservedHere;
    std::optional<QString> placedBefore;
    QString placedAt;
    QList<SyncKeptMove> moved;
    std::optional<SyncKeptMove> stayed;
    std::optional<SyncKeptMove> undone;
    QList<SyncKeptCopy> copied;
    QHash<QString, qint64> settledWith;
    if (record.isDeletion() && !waiting.isEmpty() && underAny(c, t, clause, keyValues, waiting))
        return waitsUnderAnother();
    // Under a row with a change of mine: should the account's deletion of that row come later in
    // the pull, it takes this one with it and keeps it with my change. The end of a cut pull is
    // not the account's: it waits on, kept aside, for the next cycle's pull.
    if (record.isDeletion() && !editedHere.isEmpty() && (!keeping.pullEnded || keeping.morePages) &&
        underAny(c, t, clause, keyValues, editedHere))
        return waitsUnderAnother();
    // At the pull's end, whatever page or cycle brought each: the deletion of a row with a change
    // of mine goes first, so that its delete takes this one with it and keeps it with my change.
    if (record.isDeletion() && !takers.isEmpty() && underAny(c, t, clause, keyValues, takers))
        return outcome(SyncApplyResult::Failed, QStringLiteral("It waits for the rest of the changes that came with it."));
    // The row as the walk under a deletion read it: nothing writes it before it is compared.
    std::optional<RowRead> walked;
    if (record.isDeletion()) {
        walked.emplace();
        if (std::optional<SyncApplyOutcome> waits =
                keepWhatStays(c, record, t, clause, keyValues, keeping, deletions, projectsGoing, moved, copied, &*walked))
            return *waits;
    }
    if (restoring) {
        // The account has this record. A refused copy equal to the account's refused no change of
        // mine; one that differs is kept with its entry, which now says the account's is back.
        RowRead row = readRow(c, t, clause, keyValues);
        row.data = overlaid(row.data, accountValuesOf(c, record.kind, record.clientId));
        // A deletion above may have taken the row before this deletion came: the refused copy its
        // entry holds already is still mine, and stays.
        const bool copyKept = !row.found && refusal->mine;
        const bool same = record.isDeletion() ? !row.found && !copyKept : row.found && sameValues(row.data, record.data);
        if (same)
            c.execute(QStringLiteral("DELETE FROM sync_held WHERE kind = ? AND client_id = ? AND direction = 'out' AND status = 'forbidden'"),
                      {record.kind, record.clientId});
        else
            c.execute(QStringLiteral("UPDATE sync_held SET restored = 1, record = COALESCE(?, record) WHERE kind = ? AND client_id = ? "
                                     "AND direction = 'out' AND status = 'forbidden'"),
                      {row.found ? SqlValue(compact(row.data)) : SqlValue(), record.kind, record.clientId});
    }
    bool takesMine = false;
    if (local && !restoring) {
        RowRead row = walked ? *std::move(walked) : readRow(c, t, clause, keyValues);
        // Compared and kept as the account would have it.
        row.data = overlaid(row.data, accountValuesOf(c, record.kind, record.clientId));
        const bool same = record.isDeletion() ? !row.found : row.found && sameContent(row.data, record.data);
        // The account's copy of a tie that this device already has: nothing to write. A deletion
        // the account took again, later, is known by that time from here on: a copy of the row
        // kept from before it is no longer the account's latest.
        if (same && !local->pending && local->rev == record.rev) {
            if (record.isDeletion())
                c.execute(QStringLiteral("UPDATE sync_registry SET local_updated_at = ? WHERE kind = ? AND client_id = ? AND "
                                         "deleted_at IS NOT NULL AND local_updated_at < ?"),
                          {secondsOf(record.updatedAt), record.kind, record.clientId, secondsOf(record.updatedAt)});
            return outcome(SyncApplyResult::Skipped);
        }
        // Last writer wins, but a pending change it overwrites is kept and listed, never lost,
        // with the values it started from, so that applying it again writes only what it changed.
        // Bookkeeping is nobody's change: mine gives way unlisted, and pulled it replaces nothing.
        if (!same && weighed->pending && !local->bookkeeping) {
            if (pulledOnlyBookkeeping(c, record)) {
                keepOverBookkeeping(c, record);
                SyncApplyOutcome mineGoesOn = outcome(SyncApplyResult::Skipped);
                mineGoesOn.movedHere = true;
                return mineGoesOn;
            }
            noteReplaced(c, record.kind, record.clientId, local->rev, row.data, row.found);
            takesMine = record.isDeletion() && row.found;
        }
    }
    if (record.isDeletion()) {
        QList<SqlValue> args;
        for (const QString &k : keyValues)
            args << k;
        if (takesMine)
            keepTakenWith(c, record.kind, record.clientId, deletions);
        // The rows the delete cascades to leave only because the account's deletion reached this
        // device: their deletions are the account's, never this device's to push.
        c.execute(QStringLiteral("DELETE FROM temp.sync_cascaded"));
        c.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(db::quoteIdentifier(t), clause), args);
        // The kept rows first, while the registry still tells what the account holds of them.
        settleKept(c, copied, deletions);
        settledWith = settleDeletedWith(c, record, deletions, copied);
        // The rest it took are settled as they stand: what the account deleted, as far as it goes.
        c.execute(QStringLiteral("UPDATE sync_registry SET synced_rev = rev WHERE deleted_at IS NOT NULL AND synced_rev IS NOT rev AND "
                                 "(kind, client_id) IN (SELECT kind, client_id FROM temp.sync_cascaded)"));
    } else {
        QJsonObject data = record.data;
        emptyGoneReferences(c, t, data, accountValues);
        if (t == QStringLiteral("tasks")) {
            placedBefore = db::textFromSql(c.scalar(QStringLiteral("SELECT path FROM tasks WHERE id = ?"), {record.clientId}));
            // Another device's standing against a loop (fileStanding) undoing the move settled
            // here. Its user hears of it only where that move was made; pulled, it was nobody's here.
            if (placedBefore && local && !local->pending && !pulledHere(c, record))
                undone = movedBack(c, record.clientId, data);
            placePulledTask(c, data);
            if (placedBefore && nestsInItself(c, record.clientId, data)) {
                if (!keeping.pullEnded)
                    return keptQuietly(c, record, weighed);
                stayed = keepStanding(c, record.clientId, data);
            }
            placedAt = data.value(QStringLiteral("path")).toString();
        }
        if (t == QStringLiteral("projects"))
            reservedHere = reservedNumber(c, record.clientId);
        // A project new here: the roles read before its pull do not tell whose it is.
        if (t == QStringLiteral("projects") && db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM projects WHERE id = ?"), {record.clientId}))) {
            standings.arrived(record.clientId);
            arrived.insert(record.clientId);
        }
        if (std::optional<SyncApplyOutcome> clash = settleClashes(c, t, record, keyValues, standings, data, accountValues, movedHere))
            return *clash;
        try {
            const bool cameBack = goneHere(c, t, record.clientId);
            upsertRow(c, t, db::SyncTableMap::keyColumns(t), data);
            if (cameBack)
                fillEmptiedReferences(c, t, data);
        } catch (const db::DbError &) {
            // A failed statement writes nothing; with its parent gone, nothing here clashed with it.
            if (underGone(c, t, record))
                return keptQuietly(c, record, weighed);
            throw;
        }
        // Read back by the rule every read of the table applies: a value of the right type that
        // this device still cannot read (a minute outside the day, a time no date reaches) would
        // fail the screens that read the table. The caller undoes the write.
        QList<SqlValue> key;
        for (const QString &k : keyValues)
            key << k;
        const db::StoredRowCheck written = db::checkStoredRow(c, t, key);
        if (written.unreadable && record.data.contains(written.unreadable->column))
            return outcome(SyncApplyResult::Refused, QStringLiteral("It arrived damaged: its \u201c") + written.unreadable->column +
                                                         QStringLiteral("\u201d value cannot be read here."));
    }
    // A refusal the account's copy came back over ends when the account holds what was mine.
    if (refusal && refusal->restored &&
        (record.isDeletion() ? !refusal->mine : refusal->mine && sameValues(*refusal->mine, record.data)))
        c.execute(QStringLiteral("DELETE FROM sync_held WHERE kind = ? AND client_id = ? AND direction = 'out' AND status = 'forbidden'"),
                  {record.kind, record.clientId});
    c.execute(QStringLiteral("INSERT INTO sync_registry (kind, client_id, rev, local_updated_at, deleted_at, synced_rev, account_values, "
                             "pulled_rev) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (kind, client_id) DO UPDATE SET rev = excluded.rev, "
                             "local_updated_at = excluded.local_updated_at, deleted_at = excluded.deleted_at, "
                             "synced_rev = excluded.synced_rev, account_values = excluded.account_values, base_values = NULL, "
                             "pulled_rev = excluded.pulled_rev"),
              {record.kind, record.clientId, record.rev, secondsOf(record.updatedAt),
               record.deletedAt ? secondsOf(*record.deletedAt) : SqlValue(), record.rev,
               accountValues.isEmpty() ? SqlValue() : SqlValue(compact(accountValues)), record.rev});
    // A task that moved here takes what stands under it along.
    if (placedBefore && *placedBefore != placedAt)
        placeSubtreeAsPulled(c, record.clientId);
    // After the registry, so that it is filed as a change of mine on the account's version.
    // Unless the account refused this device's change of it: the standing waits for another's.
    if (stayed && !restoring) {
        fileStanding(c, record);
        movedHere = true;
    }
    if (reservedHere && keepReservedNumber(c, record.clientId, *reservedHere))
        movedHere = true;
    // No number a task here holds is handed out again: a task at or past its project's counter
    // moves the counter past it, bookkeeping of this device's.
    if (t == QStringLiteral("tasks") && !record.isDeletion() &&
        reserveNumberOf(c, record.data.value(QStringLiteral("project_id")).toString(), record.data.value(QStringLiteral("number")).toInteger(0)))
        movedHere = true;
    SyncApplyOutcome applied = outcome(SyncApplyResult::Applied);
    applied.movedHere = movedHere || !moved.isEmpty();
    applied.moved = std::move(moved);
    if (!stayed)
        applied.undone = std::move(undone);
    applied.stayed = std::move(stayed);
    applied.settledWith = std::move(settledWith);
    return applied;
}

// The registry columns a record to push is built from, in the order outgoingRecord reads them.
const QString kOutgoingColumns =
    QStringLiteral("r.kind, r.client_id, r.project_id, r.rev, r.local_updated_at, r.deleted_at, r.account_values");

struct OutgoingRead {
    SyncRecord record;
    // Why it cannot be sent, for the log; empty when it can.
    QString reason;
    // Why, for the list the user sees; empty for the general sentence.
    QString told{};
};

// A record to push from its registry row and its table row.
OutgoingRead outgoingRecord(Connection &c, const Statement &st) {
    OutgoingRead out;
    SyncRecord &r = out.record;
    r.kind = db::textFromSql(st.value(0)).value_or(QString());
    r.clientId = db::textFromSql(st.value(1)).value_or(QString());
    r.projectId = db::textFromSql(st.value(2));
    r.rev = db::integerFromSql(st.value(3)).value_or(1);
    r.updatedAt = timeFrom(st.value(4)).value_or(QDateTime::currentDateTime());
    r.deletedAt = timeFrom(st.value(5));
    if (r.isDeletion())
        return out;
    const auto table = db::SyncTableMap::tableFor(r.kind);
    const auto keys = table ? db::SyncTableMap::keyValues(*table, r.clientId) : std::nullopt;
    RowRead row;
    if (keys) {
        row = readRow(c, *table, *db::SyncTableMap::whereClause(*table), *keys, true);
        // A value shown differently here goes out as the account has it.
        const std::optional<QString> values = db::textFromSql(st.value(6));
        r.data = values ? overlaid(row.data, QJsonDocument::fromJson(values->toUtf8()).object()) : row.data;
    }
    if (!row.found) {
        out.reason = QStringLiteral(" has no row; settling it");
    } else if (row.unreadable) {
        // What this device cannot read itself, every other device would list as damaged.
        out.reason = QStringLiteral(" cannot be read here (column ") + row.unreadable->column + QStringLiteral("); settling it");
        out.told = QStringLiteral("It could not be read on this device: its \u201c") + row.unreadable->column +
                   (row.unreadable->missing ? QStringLiteral("\u201d value is missing.") : QStringLiteral("\u201d value is of the wrong type."));
    } else if (!row.encodable) {
        out.reason = QStringLiteral(" cannot be written as JSON; settling it");
    }
    return out;
}

// The held copies a query gives (record, kind, client_id), each kept as it arrived; a copy that
// no longer reads, or reads as another record, stays listed until pulled again.
QList<SyncRecord> heldRecords(Statement &st) {
    QList<SyncRecord> out;
    while (st.step()) {
        const QJsonDocument doc = QJsonDocument::fromJson(db::textFromSql(st.value(0)).value_or(QString()).toUtf8());
        if (!doc.isObject())
            continue;
        SyncRecord record = SyncRecord::fromJson(doc.object());
        if (record.kind == db::textFromSql(st.value(1)) && record.clientId == db::textFromSql(st.value(2)))
            out.append(std::move(record));
    }
    return out;
}

} // namespace

ProjectStandings::Standing ProjectStandings::of(const QString &projectId) const {
    if (!m_owners)
        return Standing::Unknown;
    const auto named = m_owners->constFind(projectId);
    if (named != m_owners->constEnd())
        return *named ? Standing::Own : Standing::Others;
    return m_judged && !m_unjudged.contains(projectId) ? Standing::Own : Standing::Unknown;
}

ProjectStandings SyncProjectOwnership::standings() const {
    QMutexLocker lock(&m_mutex);
    if (!m_told)
        return ProjectStandings();
    QSet<QString> unjudged;
    for (auto it = m_arrivals.cbegin(); it != m_arrivals.cend(); ++it)
        if (!m_judgedBy || it.value() >= *m_judgedBy)
            unjudged.insert(it.key());
    return ProjectStandings(m_owners, m_judgedBy.has_value(), std::move(unjudged));
}

void SyncProjectOwnership::restart(std::optional<QHash<QString, bool>> owners) {
    QMutexLocker lock(&m_mutex);
    m_told = true;
    m_owners = std::move(owners);
    m_judgedBy.reset();
    // A read begun before now judges nothing after it.
    m_restartedAt = m_asked;
}

quint64 SyncProjectOwnership::rolesAsked() {
    QMutexLocker lock(&m_mutex);
    return ++m_asked;
}

void SyncProjectOwnership::setRoles(std::optional<QHash<QString, bool>> owners, std::optional<quint64> answer) {
    QMutexLocker lock(&m_mutex);
    m_told = true;
    m_owners = std::move(owners);
    if (!answer || *answer <= m_restartedAt || (m_judgedBy && *answer <= *m_judgedBy))
        return;
    m_judgedBy = answer;
    for (auto it = m_arrivals.begin(); it != m_arrivals.end();)
        it = it.value() < *answer ? m_arrivals.erase(it) : std::next(it);
}

void SyncProjectOwnership::arrived(const QSet<QString> &projectIds) {
    QMutexLocker lock(&m_mutex);
    if (!m_told)
        return;
    for (const QString &id : projectIds)
        m_arrivals.insert(id, m_asked);
}

SyncSessionState SyncSessionState::copyWith(std::optional<SyncCursor> newCursor, bool clearCursor,
                                            std::optional<QDateTime> newLastSyncedAt,
                                            std::optional<QDateTime> newClaimedAt) const {
    SyncSessionState s = *this;
    if (clearCursor)
        s.cursor.reset();
    else if (newCursor)
        s.cursor = newCursor;
    if (newLastSyncedAt)
        s.lastSyncedAt = newLastSyncedAt;
    if (newClaimedAt)
        s.claimedAt = newClaimedAt;
    return s;
}

QCoro::Task<SyncSessionState> SqlSyncLocalRepository::readState() {
    auto reading = m_db->read([](Connection &c) {
        SyncSessionState s;
        Statement st(c.handle(), QStringLiteral("SELECT owner_id, cursor_updated_at, cursor_id, last_synced_at, claimed_at "
                                                "FROM sync_state WHERE id = 1"));
        if (!st.step())
            return s;
        s.userId = db::textFromSql(st.value(0));
        const auto since = db::textFromSql(st.value(1));
        const auto sinceId = db::textFromSql(st.value(2));
        if (since && sinceId)
            s.cursor = SyncCursor{*since, *sinceId};
        s.lastSyncedAt = timeFrom(st.value(3));
        s.claimedAt = timeFrom(st.value(4));
        return s;
    });
    co_return co_await reading;
}

QCoro::Task<> SqlSyncLocalRepository::writeState(SyncSessionState state) {
    auto writing = m_db->write([state](Connection &c) {
        // Entries kept before they knew their account (by an older version) belong to the account
        // that owns the data; they keep it when the owner changes or signs out.
        const SqlValue owner = c.scalar(QStringLiteral("SELECT NULLIF(owner_id, '') FROM sync_state WHERE id = 1"));
        if (!db::isNull(owner) && db::textFromSql(owner) != state.userId)
            c.execute(QStringLiteral("UPDATE sync_held SET account_id = ? WHERE account_id IS NULL"), {owner});
        c.execute(QStringLiteral("INSERT INTO sync_state (id, owner_id, cursor_updated_at, cursor_id, last_synced_at, claimed_at) "
                                 "VALUES (1, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET owner_id = excluded.owner_id, "
                                 "cursor_updated_at = excluded.cursor_updated_at, cursor_id = excluded.cursor_id, "
                                 "last_synced_at = excluded.last_synced_at, claimed_at = excluded.claimed_at"),
                  {db::toSql(state.userId), state.cursor ? SqlValue(state.cursor->since) : SqlValue(),
                   state.cursor ? SqlValue(state.cursor->sinceId) : SqlValue(), db::toSql(state.lastSyncedAt),
                   db::toSql(state.claimedAt)});
    });
    co_await writing;
}

QCoro::Task<qint64> SqlSyncLocalRepository::pendingCount() {
    auto counting = m_db->pendingCount();
    co_return co_await counting;
}

QCoro::Task<QString> SqlSyncLocalRepository::changeMark() {
    // Every change bumps a registry row's revision or files a new row.
    auto reading = m_db->read([](Connection &c) {
        Statement st(c.handle(), QStringLiteral("SELECT COUNT(*), COALESCE(SUM(rev), 0) FROM sync_registry"));
        if (!st.step())
            return QString();
        return QString::number(db::integerFromSql(st.value(0)).value_or(0)) + u'/' +
               QString::number(db::integerFromSql(st.value(1)).value_or(0));
    });
    co_return co_await reading;
}

std::shared_ptr<db::QueryStream<qint64>> SqlSyncLocalRepository::watchPendingCount() { return m_db->watchPendingCount(); }

QCoro::Task<QList<SyncRecord>> SqlSyncLocalRepository::pendingRecords(int limit) {
    struct Read {
        QList<SyncRecord> records;
        QList<SyncRecord> unusable;
        QStringList reasons;
        QStringList told;
    };
    // Changes the account refused come after the rest (null, never refused, sorts first).
    const QString sql =
        QStringLiteral("SELECT %1 FROM sync_registry AS r WHERE synced_rev < rev ORDER BY refused_turn, %2, local_updated_at LIMIT ?")
            .arg(kOutgoingColumns, rankExpression());
    auto reading = m_db->read([sql, limit](Connection &c) {
        Read out;
        Statement st(c.handle(), sql);
        st.bind(1, qint64(limit));
        while (st.step()) {
            OutgoingRead read = outgoingRecord(c, st);
            if (read.reason.isEmpty()) {
                SyncRecord &r = read.record;
                if (r.kind == QStringLiteral("project") && !r.isDeletion() && onlyBookkeeping(c, r.clientId)) {
                    // Goes with the project's deletion once that is written here, or is filed
                    // again on the account's newer version once that is.
                    if (pulledVersionWaits(c, r.kind, r.clientId))
                        continue;
                    r.bookkeeping = true;
                }
                out.records.append(std::move(r));
            } else {
                out.reasons << read.reason;
                out.told << read.told;
                out.unusable.append(std::move(read.record));
            }
        }
        return out;
    });
    Read read = co_await reading;
    for (qsizetype i = 0; i < read.unusable.size(); ++i) {
        const SyncRecord &r = read.unusable[i];
        AppLogger::warn(QStringLiteral("sync: a ") + SyncUsecases::logText(r.kind) + QStringLiteral(" record") + read.reasons[i]);
        auto settling = settle(r.kind, r.clientId, r.rev,
                               read.told[i].isEmpty() ? QStringLiteral("It could not be read on this device.") : read.told[i]);
        co_await settling;
    }
    co_return read.records;
}

QCoro::Task<QList<SyncRecord>> SqlSyncLocalRepository::setAside(int limit) {
    const QString sql = QStringLiteral("SELECT %1 FROM sync_held AS h JOIN sync_registry AS r ON r.kind = h.kind AND "
                                       "r.client_id = h.client_id WHERE h.direction = 'out' AND h.status = 'quarantined' "
                                       "AND r.rev = h.rev AND r.synced_rev >= r.rev ORDER BY h.noted_at LIMIT ?")
                            .arg(kOutgoingColumns);
    auto reading = m_db->read([sql, limit](Connection &c) {
        QList<SyncRecord> out;
        Statement st(c.handle(), sql);
        st.bind(1, qint64(limit));
        while (st.step()) {
            OutgoingRead read = outgoingRecord(c, st);
            if (read.reason.isEmpty())
                out.append(std::move(read.record));
        }
        return out;
    });
    co_return co_await reading;
}

QCoro::Task<> SqlSyncLocalRepository::markSynced(QList<SyncedRevision> records) {
    if (records.isEmpty())
        co_return;
    auto writing = m_db->write([records](Connection &c) {
        const bool anyListed = !db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM sync_held WHERE direction = 'out' LIMIT 1")));
        // Read before the registry forgets which revisions were pulled.
        QSet<QString> echoed;
        if (anyListed)
            for (const SyncedRevision &r : records)
                if (echoesRestoredRefusal(c, r))
                    echoed.insert(r.kind + u'/' + r.clientId);
        // The account's own version taken back stays the account's: a later sign-in sends it again.
        auto st = c.cached(QStringLiteral("UPDATE sync_registry SET synced_rev = ?1, refused_turn = NULL, "
                                          "pulled_rev = CASE WHEN ?5 THEN pulled_rev END WHERE kind = ?2 AND client_id = ?3 AND rev = ?4"));
        for (const SyncedRevision &r : records) {
            st->reset();
            st->bindAll({r.rev, r.kind, r.clientId, r.rev, qint64(echoed.contains(r.kind + u'/' + r.clientId) ? 1 : 0)});
            st->run();
        }
        settleEmptiedReferences(c, records);
        // The account took a later change of these records: what it refused of them before is
        // history (a restored copy can have a lower revision than the refused change had).
        // A replaced change or a moved key stays listed: a later edit does not bring it back. Nor
        // does bookkeeping, which is no change of the user's, nor the account's own version.
        if (!anyListed)
            return;
        auto drop = c.cached(QStringLiteral("DELETE FROM sync_held WHERE direction = 'out' AND kind = ? AND client_id = ? "
                                            "AND status IN ('forbidden', 'quarantined', 'declined', 'parked')"));
        QSet<QString> takenNow;
        for (const SyncedRevision &r : records) {
            if (r.bookkeeping || echoed.contains(r.kind + u'/' + r.clientId))
                continue;
            drop->reset();
            drop->bindAll({r.kind, r.clientId});
            drop->run();
            if (c.changes() > 0)
                takenNow.insert(r.clientId);
        }
        // What was listed with a row the account had not taken follows it now.
        offerListedWith(c, std::move(takenNow));
    });
    co_await writing;
}

QCoro::Task<> SqlSyncLocalRepository::putBehind(QList<QPair<QString, QString>> keys) {
    if (keys.isEmpty())
        co_return;
    auto writing = m_db->write([keys](Connection &c) {
        const qint64 turn =
            db::integerFromSql(c.scalar(QStringLiteral("SELECT COALESCE(MAX(refused_turn), 0) + 1 FROM sync_registry"))).value_or(1);
        auto st = c.cached(QStringLiteral("UPDATE sync_registry SET refused_turn = ? WHERE kind = ? AND client_id = ?"));
        for (const auto &[kind, clientId] : keys) {
            st->reset();
            st->bindAll({turn, kind, clientId});
            st->run();
        }
    });
    co_await writing;
}

QCoro::Task<> SqlSyncLocalRepository::markForbidden(QList<SyncedRevision> records) {
    if (records.isEmpty())
        co_return;
    auto writing = m_db->write([records](Connection &c) {
        bool listed = false;
        for (const SyncedRevision &r : records) {
            c.execute(QStringLiteral("UPDATE sync_registry SET synced_rev = rev WHERE kind = ? AND client_id = ? AND rev = ?"),
                      {r.kind, r.clientId, r.rev});
            if (c.changes() == 0 || echoesRestoredRefusal(c, r))
                continue;
            noteHeld(c, r.kind, r.clientId, kOut, SyncHeldEntry::Status::Forbidden,
                     QStringLiteral("The account refused this change; the account's version is kept."), r.rev, {});
            listed = true;
        }
        // The account's copy is behind the cursor: the next pull starts from the beginning, even
        // when this cycle's pull fails or the program stops before it.
        if (listed)
            c.execute(QStringLiteral("UPDATE sync_state SET cursor_updated_at = NULL, cursor_id = NULL WHERE id = 1"));
    }, {kRegistry});
    co_await writing;
}

QCoro::Task<> SqlSyncLocalRepository::dropBookkeeping(QList<SyncedRevision> records) {
    if (records.isEmpty())
        co_return;
    auto writing = m_db->write([records](Connection &c) {
        for (const SyncedRevision &r : records) {
            // Only while the row still holds nothing but the refused raise over the account's version.
            if (r.kind != QStringLiteral("project") || !onlyBookkeeping(c, r.clientId) ||
                db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM sync_registry WHERE kind = ? AND client_id = ? AND rev = ? "
                                                   "AND synced_rev > 0"),
                                    {r.kind, r.clientId, r.rev})))
                continue;
            const QJsonObject base = registryObject(c, QStringLiteral("base_values"), r.kind, r.clientId);
            c.execute(QStringLiteral("UPDATE projects SET next_task_number = ? WHERE id = ?"),
                      {sqlOf(base.value(QStringLiteral("next_task_number")), QStringLiteral("next_task_number")), r.clientId});
            // The account's revision again, so that its next version wins here.
            c.execute(QStringLiteral("UPDATE sync_registry SET rev = synced_rev, base_values = NULL, refused_turn = NULL, "
                                     "local_updated_at = (SELECT updated_at FROM projects WHERE id = ?) "
                                     "WHERE kind = ? AND client_id = ?"),
                      {r.clientId, r.kind, r.clientId});
        }
    }, {kRegistry, QStringLiteral("projects")});
    co_await writing;
}

QCoro::Task<QHash<QString, LocalVersion>> SqlSyncLocalRepository::localVersionsOf(QList<QPair<QString, QString>> keys) {
    if (keys.isEmpty())
        co_return QHash<QString, LocalVersion>{};
    auto reading = m_db->read([keys](Connection &c) {
        QHash<QString, LocalVersion> out;
        // By kind, the ids as one JSON list: one prepared statement however many there are.
        QHash<QString, QList<SqlValue>> byKind;
        for (const auto &[kind, clientId] : keys)
            byKind[kind] << clientId;
        const auto st = c.cached(QStringLiteral("SELECT client_id, rev, local_updated_at, synced_rev, EXISTS (SELECT 1 FROM sync_held AS h "
                                                "WHERE h.kind = r.kind AND h.client_id = r.client_id AND h.direction = 'out' AND "
                                                "h.status = 'forbidden' AND h.restored = 0 AND h.rev = r.rev) FROM sync_registry AS r "
                                                "WHERE kind = ? AND client_id IN (SELECT value FROM json_each(?))"));
        QStringList projects;
        for (auto it = byKind.cbegin(); it != byKind.cend(); ++it) {
            const QString &kind = it.key();
            st->bindAll({kind, jsonListOf(*it)});
            while (st->step()) {
                const qint64 rev = db::integerFromSql(st->value(1)).value_or(0);
                const QString clientId = db::textFromSql(st->value(0)).value_or(QString());
                const qint64 synced = db::integerFromSql(st->value(3)).value_or(0);
                LocalVersion v{rev, timeFrom(st->value(2)), synced < rev};
                v.syncedRev = synced;
                v.refused = db::integerFromSql(st->value(4)).value_or(0) != 0;
                if (v.pending && kind == QStringLiteral("project"))
                    projects << clientId;
                out.insert(kind + u'/' + clientId, v);
            }
            st->reset();
        }
        for (const QString &id : std::as_const(projects))
            out[QStringLiteral("project/") + id].bookkeeping = onlyBookkeeping(c, id);
        return out;
    });
    co_return co_await reading;
}

QCoro::Task<SyncApplyResult> SqlSyncLocalRepository::applyRemote(SyncRecord record) {
    auto applying = applyRemoteAll({std::move(record)}, {});
    const QList<SyncApplyOutcome> results = co_await applying;
    co_return results.first().result;
}

QCoro::Task<QList<SyncApplyOutcome>> SqlSyncLocalRepository::applyRemoteAll(QList<SyncRecord> records, SyncKeeping keeping) {
    struct Job {
        SyncRecord record;
        QString table;
        QStringList keyValues;
        QString clause;
    };
    QList<SyncApplyOutcome> results(records.size(),
                                    outcome(SyncApplyResult::Failed, QStringLiteral("This version of Tovrin does not know this kind of record.")));
    QList<qsizetype> positions;
    QList<Job> jobs;
    QSet<QString> tables{kRegistry};
    for (qsizetype i = 0; i < records.size(); ++i) {
        SyncRecord &record = records[i];
        if (!record.fault.isEmpty()) {
            results[i] = outcome(SyncApplyResult::Refused, QStringLiteral("It arrived damaged: ") + record.fault + u'.');
            AppLogger::warn(QStringLiteral("sync: refused a pulled ") + SyncUsecases::logText(record.kind) + QStringLiteral(" record — ") +
                            SyncUsecases::logText(results[i].reason));
            continue;
        }
        const std::optional<QString> table = db::SyncTableMap::tableFor(record.kind);
        if (!table)
            continue; // stays Failed: the cycle keeps it aside and logs it once
        const auto keys = db::SyncTableMap::keyValues(*table, record.clientId);
        const auto where = db::SyncTableMap::whereClause(*table);
        // An empty key value ("p1/" for a tag) would write a row no record can name again.
        if (!keys || !where || keys->contains(QString())) {
            results[i] = outcome(SyncApplyResult::Refused, QStringLiteral("It arrived damaged: its key is incomplete."));
            continue;
        }
        if (!record.isDeletion() && *table == QStringLiteral("tasks") && !record.data.contains(QStringLiteral("key_suffix")))
            record.data.insert(QStringLiteral("key_suffix"),
                               legacySuffixFor(record.data.value(QStringLiteral("id")).toString(record.clientId)));
        positions << i;
        jobs.append(Job{record, *table, *keys, *where});
        tables.insert(*table);
    }
    if (jobs.isEmpty())
        co_return results;
    struct Done {
        QList<SyncApplyOutcome> results;
        QStringList errors;
    };
    auto writing = m_db->write(
        [jobs, keeping = std::move(keeping), ownership = m_ownership](Connection &c) {
            Done done;
            // Read inside the write: a project an earlier write pulled here counts as arrived.
            ProjectStandings standings = ownership ? ownership->standings() : ProjectStandings();
            QSet<QString> arrived;
            done.results.resize(jobs.size());
            done.errors.resize(jobs.size());
            const bool anyDeletion = std::any_of(jobs.cbegin(), jobs.cend(), [](const Job &j) { return j.record.isDeletion(); });
            // The account's deletions: those of the pull, and these.
            QHash<QString, SyncRecord> deletions = keeping.deleted;
            // Projects whose deletion is written here too.
            QSet<QString> projectsGoing;
            for (const Job &j : jobs)
                if (j.record.isDeletion()) {
                    // Inserted only when new: at the pull's end they are the pull's already, and a
                    // copy of thousands of records would be made for nothing.
                    const QString label = j.record.label();
                    const auto known = std::as_const(deletions).constFind(label);
                    if (known == deletions.constEnd() || known->rev != j.record.rev || known->updatedAt != j.record.updatedAt ||
                        known->deletedAt != j.record.deletedAt)
                        deletions.insert(label, j.record);
                    if (j.table == QStringLiteral("projects"))
                        projectsGoing.insert(j.record.clientId);
                }
            if (anyDeletion)
                noteCascades(c, true);
            QSet<QString> waiting = keeping.waiting;
            const bool anyHeld = !db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM sync_held WHERE direction = 'in' LIMIT 1")));
            // Rows with a change of mine not sent yet (a project's is kept by its own rule).
            QSet<QString> editedHere;
            if (anyDeletion) {
                const auto st = c.cached(QStringLiteral("SELECT kind || '/' || client_id FROM sync_registry WHERE synced_rev < rev AND "
                                                        "deleted_at IS NULL AND kind <> 'project'"));
                while (st->step())
                    editedHere.insert(db::textFromSql(st->value(0)).value_or(QString()));
                st->reset();
                // And rows whose change the account answered "applied" while it kept its deletion
                // at the same revision: pulled, that deletion replaces my change as a pending one.
                const auto tie = c.cached(QStringLiteral(
                    "SELECT 1 FROM sync_registry AS r WHERE r.kind = ? AND r.client_id = ? AND r.rev = ? AND r.synced_rev = r.rev AND "
                    "r.deleted_at IS NULL AND r.pulled_rev IS NOT r.rev AND NOT EXISTS (SELECT 1 FROM sync_held AS h "
                    "WHERE h.kind = r.kind AND h.client_id = r.client_id AND h.direction = 'out')"));
                for (const SyncRecord &d : std::as_const(deletions)) {
                    if (d.kind == QStringLiteral("project") || editedHere.contains(d.label()))
                        continue;
                    tie->bindAll({d.kind, d.clientId, d.rev});
                    if (tie->step())
                        editedHere.insert(d.label());
                    tie->reset();
                }
            }
            // At the pull's end: the rows with a change of mine that the account's deletion replaces.
            QSet<QString> takers;
            if (keeping.pullEnded && !keeping.morePages)
                for (const QString &label : std::as_const(editedHere))
                    if (const auto d = std::as_const(deletions).constFind(label); d != deletions.constEnd())
                        if (SyncUsecases::remoteWins(*d, registryVersion(c, d->kind, d->clientId)))
                            takers.insert(label);
            // Projects this device already holds take their new versions first, so that a key
            // clash is judged against the keys the account has now, not against a key it moved.
            QList<qsizetype> order;
            QList<qsizetype> rest;
            for (qsizetype j = 0; j < jobs.size(); ++j) {
                const bool held = jobs[j].table == QStringLiteral("projects") &&
                                  !db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM projects WHERE id = ?"), {jobs[j].record.clientId}));
                (held ? order : rest) << j;
            }
            order << rest;
            for (const qsizetype j : std::as_const(order)) {
                const Job &job = jobs[j];
                // At the pull's end, the deletions that waited under one now written find their
                // rows gone and settled.
                if (keeping.pullEnded && job.record.isDeletion())
                    if (SyncApplyOutcome settled = settledAlready(c, job.record, job.table, job.clause, job.keyValues, anyHeld);
                        settled.result == SyncApplyResult::Skipped) {
                        done.results[j] = std::move(settled);
                        continue;
                    }
                // A deletion in a project whose deletion waits, as the pull's later pages are
                // taken (SyncService::pull): no savepoint, no walk up.
                if (job.record.isDeletion() && job.table != QStringLiteral("projects") && job.record.projectId &&
                    waiting.contains(QStringLiteral("project/") + *job.record.projectId)) {
                    done.results[j] = waitsUnderAnother();
                    continue;
                }
                // Each record in a savepoint of its own: a record that cannot be written leaves
                // the database as it was before it, and the page commits once.
                c.execute(QStringLiteral("SAVEPOINT apply_record"));
                try {
                    SyncApplyOutcome result =
                        applyOne(c, job.record, job.table, job.keyValues, job.clause, standings, arrived, keeping, deletions, waiting,
                                 projectsGoing, editedHere, takers);
                    if (result.untilPullEnds && !result.underWaiting)
                        waiting.insert(job.record.label());
                    // A deletion that waits has written nothing; rolling back would only make
                    // the connection read its schema again, as the triggers above changed it.
                    const bool unwritten = result.untilPullEnds || result.keep || result.parked;
                    if (result.result == SyncApplyResult::Applied || result.result == SyncApplyResult::Skipped || unwritten) {
                        if (anyHeld && !unwritten) {
                            c.execute(QStringLiteral("DELETE FROM sync_held WHERE kind = ? AND client_id = ? AND direction = 'in'"),
                                      {job.record.kind, job.record.clientId});
                            result.wasHeld = c.changes() > 0;
                        }
                        c.execute(QStringLiteral("RELEASE apply_record"));
                    } else {
                        // A clash rule may have started moving a local row: undone with the rest.
                        c.execute(QStringLiteral("ROLLBACK TO apply_record"));
                        c.execute(QStringLiteral("RELEASE apply_record"));
                    }
                    done.results[j] = std::move(result);
                } catch (const std::exception &e) {
                    c.execute(QStringLiteral("ROLLBACK TO apply_record"));
                    c.execute(QStringLiteral("RELEASE apply_record"));
                    SyncApplyOutcome failed = outcome(SyncApplyResult::Failed, QStringLiteral("It could not be written here yet."));
                    failed.detail = SyncUsecases::logText(describe(e));
                    done.results[j] = std::move(failed);
                    done.errors[j] = describe(e);
                }
            }
            if (anyDeletion)
                noteCascades(c, false);
            // Told before the commit, so that no later write judges them by an older read.
            if (ownership && !arrived.isEmpty())
                ownership->arrived(arrived);
            return done;
        },
        tables);
    const Done done = co_await writing;
    for (qsizetype j = 0; j < jobs.size(); ++j) {
        results[positions[j]] = done.results[j];
        // Kinds only: ids, columns and error texts can carry what the server sent. A record that
        // waits is counted in the cycle's one summary line instead.
        if (done.errors[j].isNull() && done.results[j].result == SyncApplyResult::Refused)
            AppLogger::warn(QStringLiteral("sync: refused a pulled ") + SyncUsecases::logText(jobs[j].record.kind) +
                            QStringLiteral(" record — ") + SyncUsecases::logText(done.results[j].reason));
    }
    co_return results;
}

QCoro::Task<qint64> SqlSyncLocalRepository::claimAllForOwner() {
    auto writing = m_db->write([](Connection &c) {
        c.execute(QStringLiteral("UPDATE sync_registry SET synced_rev = 0"));
        return db::pendingCount(c);
    }, {kRegistry});
    co_return co_await writing;
}

QCoro::Task<> SqlSyncLocalRepository::claimFor(QString userId) {
    auto writing = m_db->write([userId](Connection &c) {
        // Entries and notices of this account stay through a new sign-in to it; another
        // account's are dropped, all but a replaced change, which is the user's own content.
        // One kept before entries knew their account is the owner's; with no owner known (signed
        // out since), it is kept for the account signing in.
        c.execute(QStringLiteral("UPDATE sync_held SET account_id = COALESCE((SELECT NULLIF(owner_id, '') FROM sync_state WHERE id = 1), ?) "
                                 "WHERE account_id IS NULL"),
                  {userId});
        c.execute(QStringLiteral("DELETE FROM sync_held WHERE account_id IS NOT ? AND NOT (direction = 'out' AND status = 'replaced')"),
                  {userId});
        c.execute(QStringLiteral("INSERT INTO sync_state (id, owner_id, cursor_updated_at, cursor_id, last_synced_at, claimed_at) "
                                 "VALUES (1, ?, NULL, NULL, NULL, ?) ON CONFLICT (id) DO UPDATE SET owner_id = excluded.owner_id, "
                                 "cursor_updated_at = NULL, cursor_id = NULL, last_synced_at = NULL, claimed_at = excluded.claimed_at"),
                  {userId, db::toSql(db::currentStoredTime())});
        // What the account had of a record is no longer known: nothing is a change from it.
        c.execute(QStringLiteral("UPDATE sync_registry SET synced_rev = 0, base_values = NULL, refused_turn = NULL"));
    }, {kRegistry});
    co_await writing;
}

QCoro::Task<> SqlSyncLocalRepository::settle(QString kind, QString clientId, qint64 rev, QString reason) {
    auto writing = m_db->write([kind, clientId, rev, reason](Connection &c) {
        c.execute(QStringLiteral("UPDATE sync_registry SET synced_rev = rev WHERE kind = ? AND client_id = ? AND rev = ?"),
                  {kind, clientId, rev});
        if (c.changes() > 0)
            noteHeld(c, kind, clientId, kOut, SyncHeldEntry::Status::Quarantined, reason, rev, {});
    }, {kRegistry});
    co_await writing;
}

QCoro::Task<> SqlSyncLocalRepository::decline(QString kind, QString clientId, qint64 rev, QString reason) {
    auto writing = m_db->write([kind, clientId, rev, reason](Connection &c) {
        if (db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM sync_registry WHERE kind = ? AND client_id = ? AND rev = ? AND synced_rev < rev"),
                                {kind, clientId, rev})))
            return;
        // Listed where it was first listed: each cycle's refusal does not move it down the list.
        c.execute(QStringLiteral("INSERT INTO sync_held (kind, client_id, direction, status, reason, rev, record, noted_at, account_id) "
                                 "VALUES (?, ?, 'out', 'declined', ?, ?, NULL, ?, (SELECT owner_id FROM sync_state WHERE id = 1)) "
                                 "ON CONFLICT (kind, client_id, direction) DO UPDATE SET status = excluded.status, "
                                 "reason = excluded.reason, rev = excluded.rev, record = NULL, account_id = excluded.account_id, "
                                 "restored = 0 WHERE sync_held.status <> 'replaced'"),
                  {kind, clientId, reason, rev, db::toSql(db::currentStoredTime())});
    }, {kRegistry});
    co_await writing;
}

QCoro::Task<> SqlSyncLocalRepository::holdIncoming(QList<SyncHoldRequest> records) {
    if (records.isEmpty())
        co_return;
    auto writing = m_db->write([records](Connection &c) {
        // Bounded: past these the entry is still listed, and a pull from the beginning brings
        // the record again.
        constexpr qint64 kMaxKept = 20000;
        qint64 kept = db::integerFromSql(c.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_held WHERE direction = 'in' AND record IS NOT NULL")))
                          .value_or(0);
        for (const SyncHoldRequest &h : records) {
            // Kept whole, refused ones too, so that a later cycle or version can still apply it.
            const QString content = h.record.arrivedText();
            const bool keep = content.size() <= kMaxPulledText && kept < kMaxKept;
            kept += keep ? 1 : 0;
            const SqlValue json = keep ? SqlValue(content) : SqlValue();
            noteHeld(c, h.record.kind, h.record.clientId, kIn, h.status, h.reason, h.record.rev, json);
        }
    });
    co_await writing;
    if (std::any_of(records.cbegin(), records.cend(), [](const SyncHoldRequest &h) { return h.record.isDeletion(); }))
        ++m_deletionsHeld;
}

QCoro::Task<QList<SyncRecord>> SqlSyncLocalRepository::waitingIncoming(QSet<QString> related, QSet<QString> asked) {
    if (related.isEmpty() && asked.isEmpty())
        co_return QList<SyncRecord>{};
    // The ids travel as one JSON list each, so any number of them binds as one value.
    const auto list = [](const QSet<QString> &ids) {
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(QStringList(ids.cbegin(), ids.cend()))).toJson(QJsonDocument::Compact));
    };
    QStringList named{QStringLiteral("json_extract(record, '$.projectId')")};
    for (const QString &column : SyncUsecases::parentColumns())
        named << QStringLiteral("json_extract(record, '$.data.%1')").arg(column);
    QStringList matches;
    for (const QString &n : std::as_const(named))
        matches << n + QStringLiteral(" IN (SELECT value FROM related)");
    const QString naming = matches.join(QStringLiteral(" OR "));
    // Rows kept quietly under one of `related`, a level at a time: what hangs from them comes too.
    const QString below = QStringLiteral("WITH related(value) AS (SELECT value FROM json_each(?1)) SELECT client_id FROM sync_held "
                                         "WHERE direction = 'in' AND status = ?2 AND record IS NOT NULL AND (%1)")
                              .arg(naming);
    const QString sql = QStringLiteral("WITH related(value) AS (SELECT value FROM json_each(?1)), asked(value) AS (SELECT value FROM json_each(?2)) "
                                       "SELECT record, kind, client_id FROM sync_held WHERE direction = 'in' AND status IN ('waiting', ?3) "
                                       "AND record IS NOT NULL AND (kind || '/' || client_id IN (SELECT value FROM asked) OR %1) ORDER BY noted_at")
                            .arg(naming);
    auto reading = m_db->read([sql, below, related, askedIds = list(asked), list](Connection &c) {
        QSet<QString> all = related;
        QSet<QString> level = related;
        // Bounded: a cycle of parents that pulled data made must not run for ever.
        for (int depth = 0; depth < 64 && !level.isEmpty(); ++depth) {
            const auto st = c.cached(below);
            st->bindAll({list(level), kParked});
            QSet<QString> next;
            while (st->step())
                if (const QString id = db::textFromSql(st->value(0)).value_or(QString()); !all.contains(id))
                    next.insert(id);
            st->reset();
            all.unite(next);
            level = std::move(next);
        }
        Statement st(c.handle(), sql);
        st.bindAll({list(all), askedIds, kParked});
        return heldRecords(st);
    });
    co_return co_await reading;
}

QCoro::Task<int> SqlSyncLocalRepository::waitingIncomingCount() {
    auto reading = m_db->read([](Connection &c) {
        return int(db::integerFromSql(c.scalar(QStringLiteral("SELECT COUNT(*) FROM sync_held WHERE direction = 'in' AND status = 'waiting'")))
                       .value_or(0));
    });
    co_return co_await reading;
}

QCoro::Task<QList<SyncRecord>> SqlSyncLocalRepository::waitingDeletions() {
    if (m_noneWaitingAt == m_deletionsHeld)
        co_return QList<SyncRecord>{};
    const quint64 heldBefore = m_deletionsHeld;
    auto reading = m_db->read([](Connection &c) {
        const auto st = c.cached(QStringLiteral("SELECT record, kind, client_id FROM sync_held WHERE direction = 'in' AND status = 'waiting' "
                                                "AND instr(record, 'deletedAt') > 0 AND json_valid(record) AND "
                                                "json_extract(record, '$.deletedAt') IS NOT NULL ORDER BY noted_at"));
        QList<SyncRecord> out = heldRecords(*st);
        st->reset();
        out.removeIf([](const SyncRecord &r) { return !r.isDeletion(); });
        return out;
    });
    QList<SyncRecord> waiting = co_await reading;
    if (waiting.isEmpty())
        m_noneWaitingAt = heldBefore;
    co_return waiting;
}

QCoro::Task<QList<SyncHeldEntry>> SqlSyncLocalRepository::heldEntries() {
    auto reading = m_db->read([](Connection &c) {
        QList<SyncHeldEntry> out;
        // A row kept quietly is no entry.
        Statement st(c.handle(), QStringLiteral("SELECT kind, client_id, direction, status, reason, rev, noted_at FROM sync_held "
                                                "WHERE status <> ? ORDER BY noted_at, kind, client_id"));
        st.bind(1, kParked);
        while (st.step()) {
            SyncHeldEntry e;
            e.kind = db::textFromSql(st.value(0)).value_or(QString());
            e.clientId = db::textFromSql(st.value(1)).value_or(QString());
            e.incoming = db::textFromSql(st.value(2)) == kIn;
            e.status = statusFrom(db::textFromSql(st.value(3)).value_or(QString()));
            e.reason = db::textFromSql(st.value(4)).value_or(QString());
            e.rev = db::integerFromSql(st.value(5)).value_or(0);
            e.notedAt = timeFrom(st.value(6)).value_or(QDateTime());
            out.append(std::move(e));
        }
        return out;
    });
    co_return co_await reading;
}

QCoro::Task<QSet<QString>> SqlSyncLocalRepository::notTakenHere() {
    auto reading = m_db->read([](Connection &c) {
        QSet<QString> out;
        // A refusal the account's copy came back over: the row holds what the account has.
        const auto st = c.cached(QStringLiteral("SELECT client_id FROM sync_held WHERE direction = 'out' AND "
                                                "status IN ('forbidden', 'quarantined', 'declined', ?) AND restored = 0"));
        st->bind(1, kParked);
        while (st->step())
            out.insert(db::textFromSql(st->value(0)).value_or(QString()));
        st->reset();
        return out;
    });
    co_return co_await reading;
}

QCoro::Task<> SqlSyncLocalRepository::judgeShownKeys() {
    auto writing = m_db->write([ownership = m_ownership](Connection &c) {
        const ProjectStandings standings = ownership ? ownership->standings() : ProjectStandings();
        QList<QPair<QString, QString>> shown;
        {
            Statement st(c.handle(), QStringLiteral("SELECT client_id, json_extract(account_values, '$.key') FROM sync_registry "
                                                    "WHERE kind = 'project' AND json_extract(account_values, '$.key') IS NOT NULL"));
            while (st.step())
                shown.append({db::textFromSql(st.value(0)).value_or(QString()), db::textFromSql(st.value(1)).value_or(QString())});
        }
        const QString now = QString::number(db::currentStoredTime().toSecsSinceEpoch());
        for (const auto &[projectId, key] : std::as_const(shown)) {
            const std::optional<QString> here = db::textFromSql(c.scalar(QStringLiteral("SELECT key FROM projects WHERE id = ?"), {projectId}));
            if (!here || *here == key)
                continue;
            const std::optional<QString> holder =
                db::textFromSql(c.scalar(QStringLiteral("SELECT id FROM projects WHERE key = ? AND id <> ?"), {key, projectId}));
            if (holder) {
                const bool holderShowsItsOwn = !accountValuesOf(c, QStringLiteral("project"), *holder).isEmpty();
                if (!holderShowsItsOwn && !localProjectYields(c, standings, *holder, projectId))
                    continue;
                // The key this project shows is free for the holder once this one has its own back.
                const QString moved = freeProjectKey(c, key, projectId, key);
                if (moved == *here)
                    moveShownKey(c, projectId, projectId); // out of the way within this write: no key is that long
                if (holderShowsItsOwn)
                    moveShownKey(c, *holder, moved);
                else
                    c.execute(QStringLiteral("UPDATE projects SET key = ?, updated_at = %1 WHERE id = ?").arg(now), {moved, *holder});
                noteKeyMoved(c, *holder, key, moved,
                             db::textFromSql(c.scalar(QStringLiteral("SELECT name FROM projects WHERE id = ?"), {projectId})).value_or(QString()));
            }
            moveShownKey(c, projectId, key);
            QJsonObject values = accountValuesOf(c, QStringLiteral("project"), projectId);
            values.remove(QStringLiteral("key"));
            c.execute(QStringLiteral("UPDATE sync_registry SET account_values = ? WHERE kind = 'project' AND client_id = ?"),
                      {values.isEmpty() ? SqlValue() : SqlValue(compact(values)), projectId});
            // It no longer shows another key here.
            c.execute(QStringLiteral("DELETE FROM sync_held WHERE kind = 'project' AND client_id = ? AND direction = 'out' AND status = 'keymoved'"),
                      {projectId});
        }
    }, {kRegistry});
    co_await writing;
}

} // namespace tovrin

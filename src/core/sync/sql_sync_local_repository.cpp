#include "core/db/app_database.h"
#include "core/db/maintenance.h"
#include "core/db/sql_value.h"
#include "core/db/sync_registry.h"
#include "core/db/sync_table_map.h"
#include "core/db/sync_triggers.h"
#include "core/db/tables/all_tables.h"
#include "core/enums/stored_enums.h"
#include "core/sync/sync_local_repository.h"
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

const QString kRegistry = QStringLiteral("sync_registry");

QString describe(const std::exception &e) { return QString::fromUtf8(e.what()); }

std::optional<QDateTime> timeFrom(const SqlValue &v) { return db::dateTimeFromSql(v); }

SqlValue secondsOf(const QDateTime &t) { return db::toSql(t); }

// "CASE kind WHEN 'project' THEN 0 … ELSE 15 END"; the kinds are our own constants.
QString rankExpression() {
    QString sql = QStringLiteral("CASE kind");
    const QStringList &kinds = SyncUsecases::kindsInOrder();
    for (int i = 0; i < kinds.size(); ++i)
        sql += QStringLiteral(" WHEN %1 THEN %2").arg(db::quoteTextLiteral(kinds[i])).arg(i);
    return sql + QStringLiteral(" ELSE %1 END").arg(kinds.size());
}

// A stored value as the record carries it; nothing for one JSON cannot hold.
std::optional<QJsonValue> jsonOf(const SqlValue &v) {
    if (db::isNull(v))
        return QJsonValue(QJsonValue::Null);
    if (const auto *i = std::get_if<qint64>(&v))
        return QJsonValue(*i);
    if (const auto *d = std::get_if<double>(&v))
        return std::isfinite(*d) ? std::optional<QJsonValue>(QJsonValue(*d)) : std::nullopt;
    if (const auto *s = std::get_if<QString>(&v))
        return QJsonValue(*s);
    return std::nullopt;
}

// One row of a synced table by its key, as a record carries it.
struct RowRead {
    bool found = false;
    // False when a stored value has no JSON form.
    bool encodable = true;
    QJsonObject data;
    // A value this device's own reads of the table fail on, when asked for.
    std::optional<db::UnreadableCell> unreadable{};
};

RowRead readRow(Connection &c, const QString &table, const QString &clause, const QStringList &keyValues, bool checkReadable = false) {
    RowRead out;
    const auto statement = c.cached(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(db::quoteIdentifier(table), clause));
    const auto done = qScopeGuard([&] { statement->reset(); });
    Statement &row = *statement;
    for (int i = 0; i < keyValues.size(); ++i)
        row.bind(i + 1, keyValues[i]);
    if (!row.step())
        return out;
    out.found = true;
    if (checkReadable) {
        const db::Row stored = db::Row::fromStatement(row);
        out.unreadable = db::unreadableCell(table, [&](const QString &column) { return stored.value(column); });
    }
    for (int i = 0; i < row.columnCount(); ++i) {
        const std::optional<QJsonValue> v = jsonOf(row.value(i));
        if (!v) {
            out.encodable = false;
            break;
        }
        out.data.insert(row.columnName(i), *v);
    }
    return out;
}

// A pulled value as it is bound; objects and lists have no column form.
SqlValue sqlOf(const QJsonValue &v, const QString &column) {
    switch (v.type()) {
    case QJsonValue::Null:
        return {};
    case QJsonValue::Bool:
        return qint64(v.toBool() ? 1 : 0);
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const QVariant var = v.toVariant();
        if (var.typeId() == QMetaType::LongLong)
            return var.toLongLong();
        const double d = v.toDouble();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return qint64(d);
        return d;
    }
    default:
        throw std::invalid_argument(("the value of \"" + column + "\" is not a plain value").toStdString());
    }
}

// Same rule as the tasks' legacy suffix (the tasks library sits above this one): lower-cased
// id without "-", padded with "0" and cut to three characters.
QString legacySuffixFor(const QString &id) {
    QString s = id.toLower().remove(u'-');
    while (s.size() < 3)
        s += u'0';
    return s.left(3);
}

std::optional<LocalVersion> registryVersion(Connection &c, const QString &kind, const QString &clientId) {
    auto st = c.cached(QStringLiteral("SELECT rev, local_updated_at, synced_rev FROM sync_registry WHERE kind = ? AND client_id = ?"));
    st->bindAll({kind, clientId});
    if (!st->step())
        return std::nullopt;
    const qint64 rev = db::integerFromSql(st->value(0)).value_or(0);
    LocalVersion v{rev, timeFrom(st->value(1)), db::integerFromSql(st->value(2)).value_or(0) < rev};
    st->reset();
    return v;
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

const QString kIn = QStringLiteral("in");
const QString kOut = QStringLiteral("out");

QString statusName(SyncHeldEntry::Status status) {
    switch (status) {
    case SyncHeldEntry::Status::Waiting: return QStringLiteral("waiting");
    case SyncHeldEntry::Status::Refused: return QStringLiteral("refused");
    case SyncHeldEntry::Status::Forbidden: return QStringLiteral("forbidden");
    case SyncHeldEntry::Status::Quarantined: return QStringLiteral("quarantined");
    case SyncHeldEntry::Status::Replaced: return QStringLiteral("replaced");
    case SyncHeldEntry::Status::KeyMoved: return QStringLiteral("keymoved");
    case SyncHeldEntry::Status::Declined: return QStringLiteral("declined");
    }
    return QStringLiteral("waiting");
}

SyncHeldEntry::Status statusFrom(const QString &name) {
    if (name == QStringLiteral("refused"))
        return SyncHeldEntry::Status::Refused;
    if (name == QStringLiteral("forbidden"))
        return SyncHeldEntry::Status::Forbidden;
    if (name == QStringLiteral("quarantined"))
        return SyncHeldEntry::Status::Quarantined;
    if (name == QStringLiteral("replaced"))
        return SyncHeldEntry::Status::Replaced;
    if (name == QStringLiteral("keymoved"))
        return SyncHeldEntry::Status::KeyMoved;
    if (name == QStringLiteral("declined"))
        return SyncHeldEntry::Status::Declined;
    return SyncHeldEntry::Status::Waiting;
}

void noteHeld(Connection &c, const QString &kind, const QString &clientId, const QString &direction,
              SyncHeldEntry::Status status, const QString &reason, qint64 rev, const SqlValue &record, const SqlValue &base = {}) {
    c.execute(QStringLiteral("INSERT INTO sync_held (kind, client_id, direction, status, reason, rev, record, noted_at, base, account_id) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, (SELECT owner_id FROM sync_state WHERE id = 1)) "
                             "ON CONFLICT (kind, client_id, direction) DO UPDATE SET status = excluded.status, reason = excluded.reason, "
                             "rev = excluded.rev, record = excluded.record, noted_at = excluded.noted_at, base = excluded.base, "
                             "account_id = excluded.account_id"),
              {kind, clientId, direction, statusName(status), reason, rev, record, db::toSql(db::currentStoredTime()), base});
}

SyncApplyOutcome outcome(SyncApplyResult result, QString reason = {}) { return SyncApplyOutcome{result, std::move(reason)}; }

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

const QSet<QString> &allTableNames() {
    static const QSet<QString> names = [] {
        QSet<QString> out;
        for (const db::TableSchema *schema : db::allTableSchemas())
            out.insert(schema->sqlName());
        return out;
    }();
    return names;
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

// A JSON object column of a record's registry row; empty when it has none.
QJsonObject registryObject(Connection &c, const QString &column, const QString &kind, const QString &clientId) {
    const std::optional<QString> json = db::textFromSql(
        c.scalar(QStringLiteral("SELECT %1 FROM sync_registry WHERE kind = ? AND client_id = ?").arg(column), {kind, clientId}));
    return json ? QJsonDocument::fromJson(json->toUtf8()).object() : QJsonObject();
}

// The columns this device shows differently from the account, by name; empty when none.
QJsonObject accountValuesOf(Connection &c, const QString &kind, const QString &clientId) {
    return registryObject(c, QStringLiteral("account_values"), kind, clientId);
}

QJsonObject overlaid(QJsonObject data, const QJsonObject &values) {
    for (auto it = values.begin(); it != values.end(); ++it)
        if (data.contains(it.key()))
            data.insert(it.key(), it.value());
    return data;
}

QString compact(const QJsonObject &json) { return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)); }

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
                             "rev = excluded.rev, record = excluded.record, noted_at = excluded.noted_at, account_id = excluded.account_id "
                             "WHERE sync_held.status <> 'replaced'"),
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

// Rows met on the walk at one step, all of one table: the values their children refer to.
struct Visit {
    QString table;
    QList<QHash<QString, SqlValue>> rows;
};

// Values as one JSON list, so that any number of them binds as one value.
QString jsonListOf(const QList<SqlValue> &values) {
    QJsonArray list;
    for (const SqlValue &v : values) {
        if (const QString *text = std::get_if<QString>(&v))
            list.append(*text);
        else if (const qint64 *number = std::get_if<qint64>(&v))
            list.append(*number);
        else if (const double *real = std::get_if<double>(&v))
            list.append(*real);
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// Follows every cascading reference from the row of `table` named by `keyValues`, once, reading
// only keys and referenced columns, a step at a time: the children of all the rows met at one
// step through one reference in one statement, and their registry versions in one more; whole
// rows only of what is kept. A row the account deleted (its own deletion is in `deleted` and
// wins here) goes with the deletion. Any other row stops the walk there: a subtask of a deleted
// task moves up with its whole subtree, anything else is copied whole (and what hangs from it is
// judged in turn). With `untilKept`, the walk ends at the first row kept: all the caller needs
// is whether there is one.
Reach reachOf(Connection &c, const QString &table, const QString &clause, const QStringList &keyValues,
              const QHash<QString, SyncRecord> &deleted, bool untilKept = false) {
    Reach out;
    RowRead root = readRow(c, table, clause, keyValues);
    if (!root.found)
        return out;
    out.found = true;
    out.root = std::move(root.data);
    const QMultiHash<QString, CascadeLink> &links = cascadeLinks(c);
    QHash<QString, SqlValue> first;
    for (auto it = links.constFind(table); it != links.constEnd() && it.key() == table; ++it)
        first.insert(it->to, sqlOf(out.root.value(it->to), it->to));
    QList<Visit> queue{{table, {first}}};
    QSet<QString> seen{table + u'/' + keyValues.join(u'/')};
    for (qsizetype next = 0; next < queue.size(); ++next) {
        const Visit parent = queue[next];
        for (auto it = links.constFind(parent.table); it != links.constEnd() && it.key() == parent.table; ++it) {
            const CascadeLink &link = it.value();
            QList<SqlValue> values;
            for (const QHash<QString, SqlValue> &row : parent.rows)
                if (const SqlValue value = row.value(link.to); !db::isNull(value))
                    values << value;
            if (values.isEmpty())
                continue;
            const QString valueList = jsonListOf(values);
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
                QHash<QString, SqlValue> referenced;
            };
            QList<Met> met;
            const auto rows = c.cached(read.sqlPrefix + in);
            rows->bind(1, valueList);
            while (rows->step()) {
                QStringList key;
                for (int i = 0; i < read.keyCount; ++i)
                    key << db::textFromSql(rows->value(i)).value_or(QString());
                Met m{key.join(u'/'), {}};
                if (seen.contains(link.child + u'/' + m.clientId))
                    continue;
                seen.insert(link.child + u'/' + m.clientId);
                for (auto r = read.referenced.cbegin(); r != read.referenced.cend(); ++r)
                    m.referenced.insert(r.key(), rows->value(r.value()));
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
                children.rows.append(std::move(m.referenced));
            }
            if (!children.rows.isEmpty())
                queue.append(std::move(children));
        }
    }
    return out;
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

// Lists a pending local change that a pulled one replaces, with its content, so it is never lost.
void noteReplaced(Connection &c, const QString &kind, const QString &clientId, qint64 rev, const QJsonObject &row, bool found) {
    const QJsonObject base = registryObject(c, QStringLiteral("base_values"), kind, clientId);
    noteHeld(c, kind, clientId, kOut, SyncHeldEntry::Status::Replaced, found ? QString() : QStringLiteral("deletion"), rev, compact(row),
             base.isEmpty() ? SqlValue() : SqlValue(compact(overlaid(base, accountValuesOf(c, kind, clientId)))));
}

// Before a pulled deletion is written: what it would take that the account did not delete is
// kept. A subtask moves up to where the deleted task stood; a row the account's deletion of it
// replaces is listed; anything else must have been copied first (`copied` lists what then goes
// with it), and a project's deletion must have been shown to its keeper. The outcome when the
// deletion must wait for that, naming what is to be kept.
std::optional<SyncApplyOutcome> keepWhatStays(Connection &c, const SyncRecord &record, const QString &table, const QString &clause,
                                              const QStringList &keyValues, const SyncKeeping &keeping,
                                              const QHash<QString, SyncRecord> &deleted, const QSet<QString> &projectsGoing,
                                              QList<SyncKeptMove> &moved, QList<SyncKeptCopy> &copied) {
    const bool project = table == QStringLiteral("projects");
    // While more pages follow, one row kept is enough to wait; a walk that keeps none is whole.
    Reach reach = reachOf(c, table, clause, keyValues, deleted, keeping.morePages);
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
        waits.keep = SyncKeptWork{record, nameOf(reach.root), projectId, std::move(reach.copies), std::move(reach.files)};
        return waits;
    }
    for (const SyncKeptCopy &r : std::as_const(reach.replaced))
        noteReplaced(c, r.kind, r.clientId, r.rev, overlaid(r.data, accountValuesOf(c, r.kind, r.clientId)), true);
    if (!reach.lifts.isEmpty()) {
        const QJsonValue parent = reach.root.value(QStringLiteral("parent_id"));
        const SqlValue parentId = parent.isString() ? SqlValue(parent.toString()) : SqlValue();
        const QString place = parent.isString()
                                  ? db::textFromSql(c.scalar(QStringLiteral("SELECT title FROM tasks WHERE id = ?"), {parentId})).value_or(QString())
                                  : db::textFromSql(c.scalar(QStringLiteral("SELECT name FROM projects WHERE id = ?"),
                                                             {reach.root.value(QStringLiteral("project_id")).toString()}))
                                        .value_or(QString());
        db::liftTasks(c, reach.lifts, parentId, reach.root.value(QStringLiteral("path")).toString(QStringLiteral("/")));
        Statement titles(c.handle(), QStringLiteral("SELECT t.title FROM json_each(?) AS l JOIN tasks AS t ON t.id = l.value ORDER BY l.key"));
        titles.bind(1, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(reach.lifts)).toJson(QJsonDocument::Compact)));
        while (titles.step())
            moved.append({db::textFromSql(titles.value(0)).value_or(QString()), nameOf(reach.root), place, !parent.isString()});
    }
    copied = std::move(reach.copies);
    return std::nullopt;
}

// The rows the delete of `record`'s row took whose own deletions the account sent too (and that
// were not kept): each is settled as its own deletion would settle it, all in one statement, and
// any entry waiting for it goes. Its own record then finds nothing to write.
void settleDeletedWith(Connection &c, const SyncRecord &record, const QHash<QString, SyncRecord> &deletions,
                       const QList<SyncKeptCopy> &copied) {
    QSet<QString> kept{record.label()};
    for (const SyncKeptCopy &copy : copied)
        kept.insert(copy.kind + u'/' + copy.clientId);
    QJsonArray settled;
    {
        const auto st = c.cached(QStringLiteral("SELECT DISTINCT kind, client_id FROM temp.sync_cascaded"));
        while (st->step()) {
            const QString label = db::textFromSql(st->value(0)).value_or(QString()) + u'/' + db::textFromSql(st->value(1)).value_or(QString());
            const auto deletion = deletions.constFind(label);
            if (deletion == deletions.constEnd() || kept.contains(label))
                continue;
            const SyncRecord &r = *deletion;
            settled.append(QJsonArray{r.kind, r.clientId, r.rev, db::integerFromSql(secondsOf(r.updatedAt)).value_or(0),
                                      r.deletedAt ? QJsonValue(db::integerFromSql(secondsOf(*r.deletedAt)).value_or(0)) : QJsonValue()});
        }
        st->reset();
    }
    if (settled.isEmpty())
        return;
    const QString list = QString::fromUtf8(QJsonDocument(settled).toJson(QJsonDocument::Compact));
    c.execute(QStringLiteral("INSERT INTO sync_registry (kind, client_id, rev, local_updated_at, deleted_at, synced_rev) "
                             "SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'), json_extract(value, '$[2]'), json_extract(value, '$[3]'), "
                             "json_extract(value, '$[4]'), json_extract(value, '$[2]') FROM json_each(?) WHERE true "
                             "ON CONFLICT (kind, client_id) DO UPDATE SET rev = excluded.rev, local_updated_at = excluded.local_updated_at, "
                             "deleted_at = excluded.deleted_at, synced_rev = excluded.synced_rev, account_values = NULL, base_values = NULL"),
              {list});
    c.execute(QStringLiteral("DELETE FROM sync_held WHERE direction = 'in' AND status = 'waiting' AND (kind, client_id) IN "
                             "(SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]') FROM json_each(?))"),
              {list});
}

// Writes one pulled record unless the local version has moved past it since the page was read:
// the win rule is checked here, inside the write, so an edit made meanwhile is never overwritten.
// A local change the server refused gives way to the server's copy until the next local change.
SyncApplyOutcome applyOne(Connection &c, const SyncRecord &record, const QString &t, const QStringList &keyValues,
                          const QString &clause, ProjectStandings &standings, QSet<QString> &arrived, const SyncKeeping &keeping,
                          const QHash<QString, SyncRecord> &deletions, const QSet<QString> &waiting,
                          const QSet<QString> &projectsGoing) {
    const std::optional<LocalVersion> local = registryVersion(c, record.kind, record.clientId);
    const std::optional<qint64> refusedAt =
        db::integerFromSql(c.scalar(QStringLiteral("SELECT rev FROM sync_held WHERE kind = ? AND client_id = ? AND "
                                                   "direction = 'out' AND status = 'forbidden'"),
                                    {record.kind, record.clientId}));
    const bool restoring = refusedAt && local && local->rev == *refusedAt;
    if (!restoring && !SyncUsecases::remoteWins(record, local))
        return outcome(SyncApplyResult::Skipped);
    if (std::optional<SyncApplyOutcome> unfit = checkPulled(c, record, t, keyValues))
        return *unfit;
    QJsonObject accountValues;
    bool movedHere = false;
    QList<SyncKeptMove> moved;
    QList<SyncKeptCopy> copied;
    if (record.isDeletion() && !waiting.isEmpty() && underAny(c, t, clause, keyValues, waiting)) {
        SyncApplyOutcome later = outcome(SyncApplyResult::Failed, QStringLiteral("It waits for the rest of the changes that came with it."));
        later.untilPullEnds = true;
        later.underWaiting = true;
        return later;
    }
    if (record.isDeletion())
        if (std::optional<SyncApplyOutcome> waits = keepWhatStays(c, record, t, clause, keyValues, keeping, deletions, projectsGoing, moved, copied))
            return *waits;
    if (restoring) {
        // The account has this record. A refused copy equal to the account's refused no change of
        // mine; one that differs is kept with its entry, which now says the account's is back.
        RowRead row = readRow(c, t, clause, keyValues);
        row.data = overlaid(row.data, accountValuesOf(c, record.kind, record.clientId));
        const bool same = record.isDeletion() ? !row.found : row.found && sameContent(row.data, record.data);
        if (same)
            c.execute(QStringLiteral("DELETE FROM sync_held WHERE kind = ? AND client_id = ? AND direction = 'out' AND status = 'forbidden'"),
                      {record.kind, record.clientId});
        else
            c.execute(QStringLiteral("UPDATE sync_held SET record = ? WHERE kind = ? AND client_id = ? AND direction = 'out' AND "
                                     "status = 'forbidden'"),
                      {compact(row.data), record.kind, record.clientId});
    }
    if (local && !restoring) {
        RowRead row = readRow(c, t, clause, keyValues);
        // Compared and kept as the account would have it.
        row.data = overlaid(row.data, accountValuesOf(c, record.kind, record.clientId));
        const bool same = record.isDeletion() ? !row.found : row.found && sameContent(row.data, record.data);
        // The account's copy of a tie that this device already has: nothing to write.
        if (same && !local->pending && local->rev == record.rev)
            return outcome(SyncApplyResult::Skipped);
        // Last writer wins, but a pending change it overwrites is kept and listed, never lost,
        // with the values it started from, so that applying it again writes only what it changed.
        if (!same && local->pending)
            noteReplaced(c, record.kind, record.clientId, local->rev, row.data, row.found);
    }
    if (record.isDeletion()) {
        QList<SqlValue> args;
        for (const QString &k : keyValues)
            args << k;
        // What the account may hold of the kept copies: some revision of theirs was settled.
        QHash<QString, qint64> heldByAccount;
        for (const SyncKeptCopy &copy : std::as_const(copied))
            if (const qint64 synced = db::integerFromSql(c.scalar(QStringLiteral("SELECT synced_rev FROM sync_registry WHERE kind = ? AND "
                                                                                 "client_id = ?"),
                                                                  {copy.kind, copy.clientId}))
                                          .value_or(0);
                synced > 0)
                heldByAccount.insert(copy.kind + u'/' + copy.clientId, synced);
        // The rows the delete cascades to leave only because the account's deletion reached this
        // device: their deletions are the account's, never this device's to push.
        c.execute(QStringLiteral("DELETE FROM temp.sync_cascaded"));
        c.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(db::quoteIdentifier(t), clause), args);
        c.execute(QStringLiteral("UPDATE sync_registry SET synced_rev = rev WHERE deleted_at IS NOT NULL AND "
                                 "(kind, client_id) IN (SELECT kind, client_id FROM temp.sync_cascaded)"));
        settleDeletedWith(c, record, deletions, copied);
        // Kept elsewhere, so nothing to list. One the account may hold would stay there under a
        // parent it deleted, listed by every other device: its deletion is pushed. One it never
        // had leaves nothing to push.
        for (const SyncKeptCopy &copy : std::as_const(copied)) {
            const auto synced = heldByAccount.constFind(copy.kind + u'/' + copy.clientId);
            if (synced != heldByAccount.constEnd())
                c.execute(QStringLiteral("UPDATE sync_registry SET synced_rev = MIN(?, rev - 1), refused_turn = NULL WHERE kind = ? AND "
                                         "client_id = ?"),
                          {*synced, copy.kind, copy.clientId});
            else
                c.execute(QStringLiteral("DELETE FROM sync_registry WHERE kind = ? AND client_id = ?"), {copy.kind, copy.clientId});
            c.execute(QStringLiteral("DELETE FROM sync_held WHERE kind = ? AND client_id = ? AND direction = 'out'"), {copy.kind, copy.clientId});
        }
    } else {
        QJsonObject data = record.data;
        // A project new here: the roles read before its pull do not tell whose it is.
        if (t == QStringLiteral("projects") && db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM projects WHERE id = ?"), {record.clientId}))) {
            standings.arrived(record.clientId);
            arrived.insert(record.clientId);
        }
        if (std::optional<SyncApplyOutcome> clash = settleClashes(c, t, record, keyValues, standings, data, accountValues, movedHere))
            return *clash;
        upsertRow(c, t, db::SyncTableMap::keyColumns(t), data);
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
    c.execute(QStringLiteral("INSERT INTO sync_registry (kind, client_id, rev, local_updated_at, deleted_at, synced_rev, account_values) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (kind, client_id) DO UPDATE SET rev = excluded.rev, "
                             "local_updated_at = excluded.local_updated_at, deleted_at = excluded.deleted_at, "
                             "synced_rev = excluded.synced_rev, account_values = excluded.account_values, base_values = NULL"),
              {record.kind, record.clientId, record.rev, secondsOf(record.updatedAt),
               record.deletedAt ? secondsOf(*record.deletedAt) : SqlValue(), record.rev,
               accountValues.isEmpty() ? SqlValue() : SqlValue(compact(accountValues))});
    SyncApplyOutcome applied = outcome(SyncApplyResult::Applied);
    applied.movedHere = movedHere || !moved.isEmpty();
    applied.moved = std::move(moved);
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
                out.records.append(std::move(read.record));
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
        auto st = c.cached(QStringLiteral("UPDATE sync_registry SET synced_rev = ?, refused_turn = NULL WHERE kind = ? AND client_id = ? AND rev = ?"));
        for (const SyncedRevision &r : records) {
            st->reset();
            st->bindAll({r.rev, r.kind, r.clientId, r.rev});
            st->run();
        }
        // The account took a later change of these records: what it refused of them before is
        // history (a restored copy can have a lower revision than the refused change had).
        // A replaced change or a moved key stays listed: a later edit does not bring it back.
        if (db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM sync_held WHERE direction = 'out' LIMIT 1"))))
            return;
        auto drop = c.cached(QStringLiteral("DELETE FROM sync_held WHERE direction = 'out' AND kind = ? AND client_id = ? "
                                            "AND status IN ('forbidden', 'quarantined', 'declined')"));
        for (const SyncedRevision &r : records) {
            drop->reset();
            drop->bindAll({r.kind, r.clientId});
            drop->run();
        }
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
        for (const SyncedRevision &r : records) {
            c.execute(QStringLiteral("UPDATE sync_registry SET synced_rev = rev WHERE kind = ? AND client_id = ? AND rev = ?"),
                      {r.kind, r.clientId, r.rev});
            if (c.changes() > 0)
                noteHeld(c, r.kind, r.clientId, kOut, SyncHeldEntry::Status::Forbidden,
                         QStringLiteral("The account refused this change; the account's version is kept."), r.rev, {});
        }
    }, {kRegistry});
    co_await writing;
}

QCoro::Task<QHash<QString, LocalVersion>> SqlSyncLocalRepository::localVersionsOf(QList<QPair<QString, QString>> keys) {
    if (keys.isEmpty())
        co_return QHash<QString, LocalVersion>{};
    auto reading = m_db->read([keys](Connection &c) {
        QHash<QString, LocalVersion> out;
        // Bounded chunks: SQLite caps the number of bound parameters of one statement.
        constexpr qsizetype kChunk = 400;
        for (qsizetype from = 0; from < keys.size(); from += kChunk) {
            const qsizetype n = std::min(kChunk, keys.size() - from);
            QStringList pairs;
            QList<SqlValue> args;
            for (qsizetype i = from; i < from + n; ++i) {
                pairs << QStringLiteral("(kind = ? AND client_id = ?)");
                args << keys[i].first << keys[i].second;
            }
            Statement st(c.handle(), QStringLiteral("SELECT kind, client_id, rev, local_updated_at, synced_rev FROM sync_registry WHERE ") +
                                         pairs.join(QStringLiteral(" OR ")));
            st.bindAll(args);
            while (st.step()) {
                const qint64 rev = db::integerFromSql(st.value(2)).value_or(0);
                out.insert(db::textFromSql(st.value(0)).value_or(QString()) + u'/' + db::textFromSql(st.value(1)).value_or(QString()),
                           LocalVersion{rev, timeFrom(st.value(3)), db::integerFromSql(st.value(4)).value_or(0) < rev});
            }
        }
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
                    deletions.insert(j.record.label(), j.record);
                    if (j.table == QStringLiteral("projects"))
                        projectsGoing.insert(j.record.clientId);
                }
            if (anyDeletion)
                noteCascades(c, true);
            QSet<QString> waiting = keeping.waiting;
            const bool anyHeld = !db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM sync_held WHERE direction = 'in' LIMIT 1")));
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
                // Each record in a savepoint of its own: a record that cannot be written leaves
                // the database as it was before it, and the page commits once.
                c.exec(QStringLiteral("SAVEPOINT apply_record"));
                try {
                    SyncApplyOutcome result =
                        applyOne(c, job.record, job.table, job.keyValues, job.clause, standings, arrived, keeping, deletions, waiting,
                                 projectsGoing);
                    if (result.untilPullEnds && !result.underWaiting)
                        waiting.insert(job.record.label());
                    // A deletion that waits has written nothing; rolling back would only make
                    // the connection read its schema again, as the triggers above changed it.
                    const bool unwritten = result.untilPullEnds || result.keep;
                    if (result.result == SyncApplyResult::Applied || result.result == SyncApplyResult::Skipped || unwritten) {
                        if (anyHeld && !unwritten) {
                            c.execute(QStringLiteral("DELETE FROM sync_held WHERE kind = ? AND client_id = ? AND direction = 'in'"),
                                      {job.record.kind, job.record.clientId});
                            result.wasHeld = c.changes() > 0;
                        }
                        c.exec(QStringLiteral("RELEASE apply_record"));
                    } else {
                        // A clash rule may have started moving a local row: undone with the rest.
                        c.exec(QStringLiteral("ROLLBACK TO apply_record"));
                        c.exec(QStringLiteral("RELEASE apply_record"));
                    }
                    done.results[j] = std::move(result);
                } catch (const std::exception &e) {
                    c.exec(QStringLiteral("ROLLBACK TO apply_record"));
                    c.exec(QStringLiteral("RELEASE apply_record"));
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
                                 "reason = excluded.reason, rev = excluded.rev, record = NULL, account_id = excluded.account_id "
                                 "WHERE sync_held.status <> 'replaced'"),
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
    const QString sql = QStringLiteral("WITH related(value) AS (SELECT value FROM json_each(?1)), asked(value) AS (SELECT value FROM json_each(?2)) "
                                       "SELECT record, kind, client_id FROM sync_held WHERE direction = 'in' AND status = 'waiting' AND record IS NOT NULL "
                                       "AND (kind || '/' || client_id IN (SELECT value FROM asked) OR %1) ORDER BY noted_at")
                            .arg(matches.join(QStringLiteral(" OR ")));
    auto reading = m_db->read([sql, relatedIds = list(related), askedIds = list(asked)](Connection &c) {
        Statement st(c.handle(), sql);
        st.bind(1, relatedIds);
        st.bind(2, askedIds);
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
        Statement st(c.handle(), QStringLiteral("SELECT kind, client_id, direction, status, reason, rev, noted_at FROM sync_held "
                                                "ORDER BY noted_at, kind, client_id"));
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

/*
 * Moves records between SQLite rows and JSON, and keeps the sync's notes about them in
 * sync_registry and sync_held. A row leaves through readRow and jsonOf, and a pulled value becomes
 * bindable through sqlOf. A record is pending while its synced_rev is below its rev;
 * registryVersion reads that and offerListedWith brings it about. The functions work on the
 * caller's connection and open no transaction, so a caller whose writes must stand or fall
 * together has to hold one.
 */
#include "core/sync/sync_store_rows.h"

#include "core/sync/sync_keeping.h"

#include "core/db/app_database.h"
#include "core/db/statement.h"
#include "core/db/sync_table_map.h"
#include "core/db/tables/all_tables.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace tovrin::sync_store {

using db::Connection;
using db::SqlValue;
using db::Statement;

std::optional<QDateTime> timeFrom(const SqlValue &v) { return db::dateTimeFromSql(v); }

SqlValue secondsOf(const QDateTime &t) { return db::toSql(t); }

// A stored value as the record carries it; nothing for one JSON cannot hold.
std::optional<QJsonValue> jsonOf(const SqlValue &v) {
    // A stored null is a value and becomes JSON null; the empty optional is kept for values that
    // cannot be carried at all.
    if (db::isNull(v))
        return QJsonValue(QJsonValue::Null);
    if (const auto *i = std::get_if<qint64>(&v))
        return QJsonValue(*i);
    // JSON has no NaN or infinity; passed on, they would be written as null and the stored value
    // lost without notice.
    if (const auto *d = std::get_if<double>(&v))
        return std::isfinite(*d) ? std::optional<QJsonValue>(QJsonValue(*d)) : std::nullopt;
    if (const auto *s = std::get_if<QString>(&v))
        return QJsonValue(*s);
    return std::nullopt;
}

// Reads the first row that matches. The clause becomes part of the SQL text, so it must hold a
// placeholder for each key value and not the values themselves. Without a match, `found` stays
// false and `data` empty.
RowRead readRow(Connection &c, const QString &table, const QString &clause, const QStringList &keyValues, bool checkReadable) {
    RowRead out;
    const auto statement = c.cached(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(db::quoteIdentifier(table), clause));
    // The cached statement outlives this call. Resetting it on every way out, exceptions included,
    // ends the read, which would otherwise stay open on the connection.
    const auto done = qScopeGuard([&] { statement->reset(); });
    Statement &row = *statement;
    // SQLite counts parameters from 1, the list from 0.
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
            // `data` now holds just the columns before this one, so a caller must check
            // `encodable` before using it as the whole row.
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
        // Qt keeps a JSON number either as an integer or as a double. An integer is taken over
        // directly, because going through a double would round large ones beyond 2^53.
        const QVariant var = v.toVariant();
        if (var.typeId() == QMetaType::LongLong)
            return var.toLongLong();
        const double d = v.toDouble();
        // A whole double is bound as an integer, so 3.0 becomes 3 while 2.5 stays a double. The
        // bound lies just under 2^53 (about 9.007e15), where whole doubles are still exact and the
        // cast cannot overflow.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return qint64(d);
        return d;
    }
    default:
        // Also reached for an undefined value. Callers must be ready for the exception; the
        // message names the column.
        throw std::invalid_argument(("the value of \"" + column + "\" is not a plain value").toStdString());
    }
}

std::optional<LocalVersion> registryVersion(Connection &c, const QString &kind, const QString &clientId) {
    auto st = c.cached(QStringLiteral("SELECT rev, local_updated_at, synced_rev FROM sync_registry WHERE kind = ? AND client_id = ?"));
    st->bindAll({kind, clientId});
    if (!st->step())
        return std::nullopt;
    // A null counts as 0, so a row with neither revision is not pending. With rev 5 and synced_rev
    // 3 it is pending, with 5 and 5 it is not.
    const qint64 rev = db::integerFromSql(st->value(0)).value_or(0);
    const qint64 synced = db::integerFromSql(st->value(2)).value_or(0);
    LocalVersion v{rev, timeFrom(st->value(1)), synced < rev};
    v.syncedRev = synced;
    st->reset();
    // Asked for pending projects alone; other records skip the extra check. The registry statement
    // is already reset by then.
    v.bookkeeping = v.pending && kind == QStringLiteral("project") && sync_keeping::onlyBookkeeping(c, clientId);
    return v;
}

const QString kIn = QStringLiteral("in");
// Stored in sync_held.direction. The queries in offerListedWith spell this value out, so the two
// must change together.
const QString kOut = QStringLiteral("out");
const QString kParked = QStringLiteral("parked");
// A key inside the account_values object, not a column name; overlaid treats it apart.
const QString kEmptiedHere = QStringLiteral("emptied_here");

// These names are stored in sync_held and read back by statusFrom, so renaming one changes how
// existing rows are read. offerListedWith also looks for "forbidden" by its text.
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
    // Any other text lands here, "parked" included, so a caller that must tell such entries apart
    // has to compare the stored text itself.
    return SyncHeldEntry::Status::Waiting;
}

void noteHeld(Connection &c, const QString &kind, const QString &clientId, const QString &direction,
              SyncHeldEntry::Status status, const QString &reason, qint64 rev, const SqlValue &record, const SqlValue &base) {
    noteHeld(c, kind, clientId, direction, statusName(status), reason, rev, record, base);
}

// Takes the status as text, so that one outside the enum can be stored too.
void noteHeld(Connection &c, const QString &kind, const QString &clientId, const QString &direction, const QString &status,
              const QString &reason, qint64 rev, const SqlValue &record, const SqlValue &base) {
    // There is one entry for each kind, id and direction. A second note overwrites the first,
    // content included, and clears `restored` and `taken_with`, so marks set on the old entry do
    // not carry over to the new one. The account is the owner in sync_state at this moment, or
    // null when that row is absent.
    c.execute(QStringLiteral("INSERT INTO sync_held (kind, client_id, direction, status, reason, rev, record, noted_at, base, account_id) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, (SELECT owner_id FROM sync_state WHERE id = 1)) "
                             "ON CONFLICT (kind, client_id, direction) DO UPDATE SET status = excluded.status, reason = excluded.reason, "
                             "rev = excluded.rev, record = excluded.record, noted_at = excluded.noted_at, base = excluded.base, "
                             "account_id = excluded.account_id, restored = 0, taken_with = NULL"),
              {kind, clientId, direction, status, reason, rev, record, db::toSql(db::currentStoredTime()), base});
}

SyncApplyOutcome outcome(SyncApplyResult result, QString reason) { return SyncApplyOutcome{result, std::move(reason)}; }

const QSet<QString> &allTableNames() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QSet<QString> names = [] {
        QSet<QString> out;
        for (const db::TableSchema *schema : db::allTableSchemas())
            out.insert(schema->sqlName());
        return out;
    }();
    return names;
}

// A JSON object column of a record's registry row; empty when it has none.
QJsonObject registryObject(Connection &c, const QString &column, const QString &kind, const QString &clientId) {
    // A column name cannot be bound, so it is put into the SQL text; pass fixed names only. A
    // missing row, a null and text that is not a JSON object all end as an empty object.
    const std::optional<QString> json = db::textFromSql(
        c.scalar(QStringLiteral("SELECT %1 FROM sync_registry WHERE kind = ? AND client_id = ?").arg(column), {kind, clientId}));
    return json ? QJsonDocument::fromJson(json->toUtf8()).object() : QJsonObject();
}

// The columns this device shows differently from the account, by name; empty when none.
QJsonObject accountValuesOf(Connection &c, const QString &kind, const QString &clientId) {
    return registryObject(c, QStringLiteral("account_values"), kind, clientId);
}

// Replaces values only in columns that `data` already has. Those under "emptied_here" fill a
// column only where `data` holds null. For example, {a: 1, b: null} overlaid with {a: 2, c: 3,
// emptied_here: {b: 4}} gives {a: 2, b: 4}; c is dropped.
QJsonObject overlaid(QJsonObject data, const QJsonObject &values) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.key() == kEmptiedHere) {
            const QJsonObject emptied = it.value().toObject();
            for (auto e = emptied.begin(); e != emptied.end(); ++e)
                if (data.contains(e.key()) && data.value(e.key()).isNull())
                    data.insert(e.key(), e.value());
        } else if (data.contains(it.key())) {
            data.insert(it.key(), it.value());
        }
    }
    return data;
}

QString compact(const QJsonObject &json) { return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)); }

// Values as one JSON list, so that any number of them binds as one value. Written directly:
// lists of thousands of ids are made for every step of a walk.
QString jsonListOf(const QList<SqlValue> &values) {
    QString out;
    out.reserve(values.size() * 40 + 2);
    out += u'[';
    bool first = true;
    for (const SqlValue &v : values) {
        const QString *text = std::get_if<QString>(&v);
        const qint64 *number = std::get_if<qint64>(&v);
        const double *real = std::get_if<double>(&v);
        // Nulls and other types are left out, so the list can be shorter than `values` and
        // positions need not match. That is also why the comma hangs on `first` and not on an
        // index.
        if (!text && !number && !real)
            continue;
        if (!first)
            out += u',';
        first = false;
        if (number) {
            out += QString::number(*number);
        } else if (real) {
            // A JSON document holds an array or an object, not a bare number. So 1.5 is written as
            // [1.5] and the brackets are cut off again.
            out += QString::fromUtf8(QJsonDocument(QJsonArray{*real}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
        } else {
            appendJsonString(out, *text);
        }
    }
    out += u']';
    return out;
}

void appendJsonString(QString &out, const QString &text) {
    out += u'"';
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == u'"' || u == u'\\') {
            out += u'\\';
            out += ch;
        } else if (u < 0x20) {
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
    }
    out += u'"';
}

// Lists a pending local change that a pulled one replaces, with its content, so it is never lost.
void noteReplaced(Connection &c, const QString &kind, const QString &clientId, qint64 rev, const QJsonObject &row, bool found) {
    const QJsonObject base = registryObject(c, QStringLiteral("base_values"), kind, clientId);
    // A row that is not there is noted as a deletion. An empty base is stored as null, not as
    // "{}", so that having no base stays recognisable.
    noteHeld(c, kind, clientId, kOut, SyncHeldEntry::Status::Replaced, found ? QString() : QStringLiteral("deletion"), rev, compact(row),
             base.isEmpty() ? SqlValue() : SqlValue(compact(overlaid(base, accountValuesOf(c, kind, clientId)))));
}

// Makes refused records pending again once something they stand under is offered, and takes them
// off the list. `parents` is a copy because it grows: each released record may in turn be the
// parent of others.
void offerListedWith(Connection &c, QSet<QString> parents) {
    if (parents.isEmpty())
        return;
    // Listed with a parent: refused at the revision they stand at, and no account's copy came
    // back over them. Each with what it stands under.
    struct Listed {
        QString kind;
        QString clientId;
        QStringList under;
    };
    QList<Listed> listed;
    {
        const auto st = c.cached(QStringLiteral("SELECT h.kind, h.client_id FROM sync_held AS h JOIN sync_registry AS r ON "
                                                "r.kind = h.kind AND r.client_id = h.client_id WHERE h.direction = 'out' AND "
                                                "h.status = 'forbidden' AND h.record IS NULL AND h.restored = 0 AND r.rev = h.rev AND "
                                                "r.synced_rev >= r.rev"));
        while (st->step())
            listed.append({db::textFromSql(st->value(0)).value_or(QString()), db::textFromSql(st->value(1)).value_or(QString()), {}});
        // The matches are copied out and the query closed before the loop below changes the two
        // tables it reads.
        st->reset();
    }
    for (Listed &l : listed) {
        const std::optional<QString> table = db::SyncTableMap::tableFor(l.kind);
        const std::optional<QString> where = table ? db::SyncTableMap::whereClause(*table) : std::nullopt;
        const std::optional<QStringList> keys = table ? db::SyncTableMap::keyValues(*table, l.clientId) : std::nullopt;
        // With `under` left empty the entry matches no parent and stays listed. The same holds
        // when its row is gone.
        if (!where || !keys)
            continue;
        const RowRead row = readRow(c, *table, *where, *keys);
        for (const auto &column : SyncUsecases::standingColumns())
            if (const QJsonValue v = row.data.value(column.first); row.found && v.isString())
                l.under << v.toString();
    }
    // Passes repeat until one releases nothing, because a child may come before its parent in the
    // list. With parents {P}, T under P and C under T, listed as C, T: the first pass releases T,
    // the second C. Each release shortens the list, so the loop ends.
    for (bool offered = true; offered;) {
        offered = false;
        for (qsizetype i = 0; i < listed.size();) {
            const Listed &l = listed.at(i);
            if (std::none_of(l.under.cbegin(), l.under.cend(), [&](const QString &id) { return parents.contains(id); })) {
                // The index moves on only when an entry stays; after removeAt the next entry
                // already stands at `i`.
                ++i;
                continue;
            }
            // Setting synced_rev to 0 puts it below rev, which is what pending means: rev 4 with
            // synced_rev 4 becomes 4 and 0. A synced_rev already below rev is kept.
            c.execute(QStringLiteral("UPDATE sync_registry SET synced_rev = CASE WHEN synced_rev >= rev THEN 0 ELSE synced_rev END, "
                                     "refused_turn = NULL WHERE kind = ? AND client_id = ?"),
                      {l.kind, l.clientId});
            c.execute(QStringLiteral("DELETE FROM sync_held WHERE kind = ? AND client_id = ? AND direction = 'out'"), {l.kind, l.clientId});
            // Must come before removeAt, since `l` refers to the entry being removed.
            parents.insert(l.clientId);
            listed.removeAt(i);
            offered = true;
        }
    }
}

} // namespace tovrin::sync_store

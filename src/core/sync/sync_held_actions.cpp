#include "core/sync/sync_held_actions.h"

#include "core/db/maintenance.h"

#include "core/db/app_database.h"
#include "core/db/sql_value.h"
#include "core/db/statement.h"
#include "core/db/sync_table_map.h"
#include "core/sync/sync_store_rows.h"
#include "core/sync/sync_usecases.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tovrin {

using db::Connection;
using db::SqlValue;
using db::Statement;
using Status = SyncHeldEntry::Status;

namespace {

const QString kHeldTable = QStringLiteral("sync_held");
const QString kHeldRegistry = QStringLiteral("sync_registry");
// The reason a replaced entry of my deletion is noted with.
const QString kReplacedDeletion = QStringLiteral("deletion");

std::optional<Status> heldStatusFrom(const QString &name) {
    static const QHash<QString, Status> names{
        {QStringLiteral("waiting"), Status::Waiting},         {QStringLiteral("refused"), Status::Refused},
        {QStringLiteral("forbidden"), Status::Forbidden},     {QStringLiteral("quarantined"), Status::Quarantined},
        {QStringLiteral("replaced"), Status::Replaced},       {QStringLiteral("keymoved"), Status::KeyMoved},
        {QStringLiteral("declined"), Status::Declined},
    };
    const auto found = names.constFind(name);
    return found == names.cend() ? std::nullopt : std::optional<Status>(*found);
}

QString heldDirection(bool incoming) { return incoming ? QStringLiteral("in") : QStringLiteral("out"); }

// A held value as a column binds it; the same form a stored value reads back in, so the two
// compare equal when they are the same value.
std::optional<SqlValue> heldSqlOf(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::Null: return SqlValue{};
    case QJsonValue::Bool: return SqlValue(qint64(v.toBool() ? 1 : 0));
    case QJsonValue::String: return SqlValue(v.toString());
    case QJsonValue::Double: {
        const QVariant var = v.toVariant();
        if (var.typeId() == QMetaType::LongLong)
            return SqlValue(var.toLongLong());
        const double d = v.toDouble();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return SqlValue(qint64(d));
        return SqlValue(d);
    }
    default: return std::nullopt;
    }
}

QString heldText(const QJsonObject &data, const QString &column) { return data.value(column).toString(); }

// A whole number a JSON number holds exactly; nothing for any other value (a held copy can carry
// 1e300, and converting that to an integer is undefined).
std::optional<qint64> heldWholeNumber(const QJsonValue &v) {
    if (!v.isDouble())
        return std::nullopt;
    const QVariant var = v.toVariant();
    if (var.typeId() == QMetaType::LongLong) {
        const qint64 n = var.toLongLong();
        const qint64 largest = qint64(kLargestExactJsonInteger);
        return n >= -largest && n <= largest ? std::optional<qint64>(n) : std::nullopt;
    }
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > kLargestExactJsonInteger)
        return std::nullopt;
    return qint64(d);
}

// The held content: a pulled record's data, or the object itself when it is only the data.
struct HeldCopy {
    QJsonObject data;
    QString envelopeProject;
    QJsonObject whole;
};

std::optional<HeldCopy> copyFrom(const SqlValue &stored) {
    const std::optional<QString> text = db::textFromSql(stored);
    if (!text || text->isEmpty())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    HeldCopy copy;
    copy.whole = doc.object();
    if (copy.whole.value(QStringLiteral("data")).isObject() && copy.whole.contains(QStringLiteral("kind"))) {
        copy.data = copy.whole.value(QStringLiteral("data")).toObject();
        copy.envelopeProject = copy.whole.value(QStringLiteral("projectId")).toString();
    } else {
        copy.data = copy.whole;
    }
    return copy;
}

struct Located {
    QString table;
    QStringList keyValues;
    QString where;
};

std::optional<Located> locateHeld(const QString &kind, const QString &clientId) {
    const std::optional<QString> table = db::SyncTableMap::tableFor(kind);
    if (!table)
        return std::nullopt;
    const auto keys = db::SyncTableMap::keyValues(*table, clientId);
    const auto where = db::SyncTableMap::whereClause(*table);
    if (!keys || !where)
        return std::nullopt;
    return Located{*table, *keys, *where};
}

QList<SqlValue> heldKeyArgs(const Located &at) {
    QList<SqlValue> args;
    for (const QString &k : at.keyValues)
        args << k;
    return args;
}

// The record's row on this device, column by column as stored.
std::optional<QHash<QString, SqlValue>> heldStoredRow(Connection &c, const Located &at) {
    const auto st = c.cached(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(db::quoteIdentifier(at.table), at.where));
    st->bindAll(heldKeyArgs(at));
    if (!st->step()) {
        st->reset();
        return std::nullopt;
    }
    QHash<QString, SqlValue> row;
    for (int i = 0; i < st->columnCount(); ++i)
        row.insert(st->columnName(i), st->value(i));
    st->reset();
    return row;
}

// What my version of a row needs to stand here again. A reference to a row that is gone is let
// go as that row's deletion lets it go: a phase left empty, a task whose parent is gone under its
// nearest ancestor still here, or at the top, as a kept subtask moves. Any other row that is gone
// is what it belongs to: it cannot stand without it.
struct Standing {
    // The noun of what it belongs to that is gone; empty when it can stand.
    QString goneOwner;
    // Columns naming a row that is gone: let go, or, on a row still here, left as they stand.
    QSet<QString> letGo;
    // The table each let-go column names.
    QHash<QString, QString> goneTable;
    // Let-go columns whose reference empties on deletion: the account may still hold what they name.
    QSet<QString> emptying;
    // A task lifted: the parent and path it is moved under once written.
    std::optional<std::pair<SqlValue, QString>> liftedTo;
};

QString nounOfTable(const QString &table) {
    for (const QString &kind : SyncUsecases::kindsInOrder())
        if (db::SyncTableMap::tableFor(kind) == table)
            return SyncHeldUsecases::nounOf(kind);
    return SyncHeldUsecases::nounOf(QString());
}

Standing standingOf(Connection &c, const QString &table, const QJsonObject &mine) {
    Standing out;
    Statement st(c.handle(), QStringLiteral("SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list(?)"));
    st.bind(1, table);
    while (st.step()) {
        const QString parent = db::textFromSql(st.value(0)).value_or(QString());
        const QString from = db::textFromSql(st.value(1)).value_or(QString());
        const QString to = db::textFromSql(st.value(2)).value_or(QStringLiteral("id"));
        const std::optional<SqlValue> value = heldSqlOf(mine.value(from));
        if (!value || db::isNull(*value))
            continue;
        if (!db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(db::quoteIdentifier(parent), db::quoteIdentifier(to)),
                                 {*value})))
            continue;
        out.goneTable.insert(from, parent);
        if (parent == table && table == QStringLiteral("tasks") && from == QStringLiteral("parent_id")) {
            out.liftedTo = std::pair<SqlValue, QString>{SqlValue(), QStringLiteral("/")};
            const QStringList ancestors = mine.value(QStringLiteral("path")).toString().split(u'/', Qt::SkipEmptyParts);
            for (auto a = ancestors.crbegin(); a != ancestors.crend(); ++a)
                if (const std::optional<QString> path =
                        db::textFromSql(c.scalar(QStringLiteral("SELECT path FROM tasks WHERE id = ? AND project_id = ?"),
                                                 {*a, mine.value(QStringLiteral("project_id")).toString()}))) {
                    out.liftedTo = std::pair<SqlValue, QString>{SqlValue(*a), *path + *a + u'/'};
                    break;
                }
            out.letGo.insert(from);
        } else if (db::textFromSql(st.value(3)).value_or(QString()).compare(QStringLiteral("SET NULL"), Qt::CaseInsensitive) == 0) {
            out.letGo.insert(from);
            out.emptying.insert(from);
        } else {
            if (out.goneOwner.isEmpty())
                out.goneOwner = nounOfTable(parent);
            out.letGo.insert(from);
        }
    }
    return out;
}

QString standsNowhereSentence(const QString &goneOwner) {
    return QStringLiteral("It cannot be put back, because the ") + goneOwner + QStringLiteral(" it belonged to was deleted.");
}

// What "Apply mine again" writes of my replaced version: on a row still here only what I changed.
struct PutBack {
    QStringList columns; // quoted
    QList<SqlValue> values;
    // Why nothing of it can be put back: all I changed names rows deleted since. Empty otherwise.
    QString nothing{};
};

PutBack putBackOf(Connection &c, const QString &table, const SyncHeldKey &key, QJsonObject mine, const std::optional<HeldCopy> &base,
                  const std::optional<QHash<QString, SqlValue>> &current, const Standing &standing);

// The columns a record is named by, of those its table has.
const QStringList &namingColumns(const QString &table) {
    static QHash<QString, QStringList> known;
    const auto found = known.constFind(table);
    if (found != known.cend())
        return *found;
    QStringList columns;
    for (const char *name : {"id", "title", "name", "summary", "owner", "message", "key", "number", "key_suffix", "project_id",
                             "task_id", "scope_id", "version_id"})
        if (db::SyncTableMap::quotedColumn(table, QString::fromLatin1(name)))
            columns << QString::fromLatin1(name);
    return *known.insert(table, columns);
}

// What names the record on this device, as JSON; nothing when its row is not here.
std::optional<QJsonObject> namingRow(Connection &c, const Located &at) {
    const QStringList &columns = namingColumns(at.table);
    QStringList quoted;
    for (const QString &column : columns)
        quoted << db::quoteIdentifier(column);
    const auto st = c.cached(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(quoted.join(u','), db::quoteIdentifier(at.table), at.where));
    st->bindAll(heldKeyArgs(at));
    std::optional<QJsonObject> out;
    if (st->step()) {
        out.emplace();
        for (int i = 0; i < columns.size(); ++i) {
            const SqlValue v = st->value(i);
            if (const auto *n = std::get_if<qint64>(&v))
                out->insert(columns[i], QJsonValue(*n));
            else if (const auto *t = std::get_if<QString>(&v))
                out->insert(columns[i], *t);
        }
    }
    st->reset();
    return out;
}

struct RegistryRow {
    qint64 rev = 0;
    qint64 syncedRev = 0;
    QString projectId;
    std::optional<QDateTime> updatedAt{};
    // Nothing tells this row was ever settled with the account: no pull wrote it, and no edit
    // started from a settled version (the first edit after settling files what it started from).
    bool neverSettled = false;
};

std::optional<RegistryRow> heldRegistryRow(Connection &c, const QString &kind, const QString &clientId) {
    const auto st = c.cached(QStringLiteral("SELECT rev, synced_rev, project_id, local_updated_at, base_values IS NULL AND pulled_rev IS NULL "
                                            "AND deleted_at IS NULL FROM sync_registry WHERE kind = ? AND client_id = ?"));
    st->bindAll({kind, clientId});
    std::optional<RegistryRow> row;
    if (st->step())
        row = RegistryRow{db::integerFromSql(st->value(0)).value_or(0), db::integerFromSql(st->value(1)).value_or(0),
                          db::textFromSql(st->value(2)).value_or(QString()), db::dateTimeFromSql(st->value(3)),
                          db::integerFromSql(st->value(4)).value_or(0) != 0};
    st->reset();
    return row;
}

// The account never had the record: it has no version to go back to. The revision alone does not
// tell: a row made here is edited, or follows its parent's move, before it first reaches the account.
bool neverAtTheAccount(const std::optional<RegistryRow> &registry, qint64 heldRev) {
    return heldRev <= 1 || (registry && registry->neverSettled);
}

QString lookupText(Connection &c, const QString &sql, const QString &id) {
    if (id.isEmpty())
        return {};
    const auto st = c.cached(sql);
    st->bindAll({id});
    QString out = st->step() ? db::textFromSql(st->value(0)).value_or(QString()) : QString();
    st->reset();
    return out;
}

// A project's name and key as this device has them; empty when it is not here.
struct ProjectHere {
    bool here = false;
    QString name;
    QString key;
};

class ProjectNames {
public:
    const ProjectHere &of(Connection &c, const QString &id) {
        const auto found = m_known.constFind(id);
        if (found != m_known.cend())
            return *found;
        ProjectHere p;
        if (!id.isEmpty()) {
            const auto st = c.cached(QStringLiteral("SELECT name, key FROM projects WHERE id = ?"));
            st->bindAll({id});
            if (st->step())
                p = ProjectHere{true, db::textFromSql(st->value(0)).value_or(QString()), db::textFromSql(st->value(1)).value_or(QString())};
            st->reset();
        }
        return *m_known.insert(id, p);
    }

private:
    QHash<QString, ProjectHere> m_known;
};

QString nameIn(const QString &kind, const QJsonObject &data) {
    if (kind == QStringLiteral("repoConnection")) {
        const QString owner = heldText(data, QStringLiteral("owner"));
        const QString name = heldText(data, QStringLiteral("name"));
        return owner.isEmpty() || name.isEmpty() ? name : owner + u'/' + name;
    }
    if (kind == QStringLiteral("commitLink"))
        return heldText(data, QStringLiteral("message")).section(u'\n', 0, 0).trimmed();
    for (const char *column : {"title", "name", "summary"}) {
        const QString value = heldText(data, QString::fromLatin1(column)).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// The project a record belongs to, from its own columns or its parent's.
QString projectOf(Connection &c, const QString &kind, const QJsonObject &data) {
    if (kind == QStringLiteral("project"))
        return heldText(data, QStringLiteral("id"));
    if (const QString id = heldText(data, QStringLiteral("project_id")); !id.isEmpty())
        return id;
    if (const QString task = heldText(data, QStringLiteral("task_id")); !task.isEmpty())
        return lookupText(c, QStringLiteral("SELECT project_id FROM tasks WHERE id = ?"), task);
    if (const QString scope = heldText(data, QStringLiteral("scope_id")); !scope.isEmpty())
        return lookupText(c, QStringLiteral("SELECT project_id FROM project_scopes WHERE id = ?"), scope);
    if (const QString version = heldText(data, QStringLiteral("version_id")); !version.isEmpty())
        return lookupText(c, QStringLiteral("SELECT project_id FROM versions WHERE id = ?"), version);
    return {};
}

struct HeldRow {
    SyncHeldItem item;
    std::optional<HeldCopy> copy;
    // What a replaced change started from, when known.
    std::optional<HeldCopy> base;
    // The account's copy came back over a refused change.
    bool restored = false;
    bool stale = false;
    // The project the record belongs to, whether or not that project is here.
    QString recordProject{};
};

void describeHeld(Connection &c, HeldRow &row, ProjectNames &projects) {
    SyncHeldItem &item = row.item;
    const std::optional<Located> at = locateHeld(item.kind, item.clientId);
    const std::optional<QJsonObject> stored = at && !namingColumns(at->table).isEmpty() ? namingRow(c, *at) : std::nullopt;
    const QJsonObject local = stored.value_or(QJsonObject());
    const std::optional<RegistryRow> registry = heldRegistryRow(c, item.kind, item.clientId);
    item.onDevice = stored.has_value();
    item.hasCopy = row.copy && !row.copy->data.isEmpty();
    item.deletedHere = !item.onDevice && registry && registry->rev > registry->syncedRev;
    item.deletion = item.incoming && row.copy && SyncRecord::fromJson(row.copy->whole).isDeletion();

    // Which copy names it: what the entry is about first, the other as a fallback.
    const QJsonObject held = row.copy ? row.copy->data : QJsonObject();
    const bool heldFirst = item.incoming || item.status == Status::Replaced;
    const QJsonObject &first = heldFirst ? held : local;
    const QJsonObject &second = heldFirst ? local : held;
    item.name = nameIn(item.kind, first);
    if (item.name.isEmpty())
        item.name = nameIn(item.kind, second);

    QString projectId = projectOf(c, item.kind, first);
    if (projectId.isEmpty())
        projectId = projectOf(c, item.kind, second);
    if (projectId.isEmpty() && registry)
        projectId = registry->projectId;
    if (projectId.isEmpty() && row.copy)
        projectId = row.copy->envelopeProject;

    if (item.status == Status::KeyMoved && row.copy) {
        const QJsonObject &moved = row.copy->whole;
        item.oldKey = heldText(moved, QStringLiteral("oldKey"));
        item.newKey = heldText(moved, QStringLiteral("newKey"));
        item.otherName = heldText(moved, QStringLiteral("otherName"));
        if (const QString id = heldText(moved, QStringLiteral("projectId")); !id.isEmpty())
            projectId = id;
        item.name = projects.of(c, projectId).name;
        item.key = item.newKey;
    }

    row.recordProject = projectId;
    const ProjectHere &project = projects.of(c, projectId);
    const QString projectName = project.name;
    const QString projectKey = project.key;
    // Only a project on this device can be opened.
    item.projectId = project.here ? projectId : QString();
    item.belongsTo = projectId;
    if (item.kind == QStringLiteral("project")) {
        if (item.key.isEmpty())
            item.key = heldText(first, QStringLiteral("key")).isEmpty() ? heldText(second, QStringLiteral("key"))
                                                                     : heldText(first, QStringLiteral("key"));
        if (item.name.isEmpty())
            item.name = projectName;
    } else {
        item.project = projectName;
    }
    if (item.kind == QStringLiteral("task")) {
        const QJsonObject &source = first.contains(QStringLiteral("number")) ? first : second;
        const std::optional<qint64> number = heldWholeNumber(source.value(QStringLiteral("number")));
        if (!projectKey.isEmpty() && number) {
            item.key = projectKey + u'-' + QString::number(*number);
            const QString suffix = heldText(source, QStringLiteral("key_suffix"));
            if (!suffix.isEmpty())
                item.key += u'-' + suffix;
        }
    }
    switch (item.status) {
    case Status::Forbidden:
    case Status::Quarantined:
        // Gone with its project (a later change the account took drops the entry when it settles).
        row.stale = !registry;
        // The row moved past the refused revision, or the account's copy came back over it (the
        // refused copy is then kept with the entry).
        item.overtaken = registry && (registry->rev != item.rev || (item.status == Status::Forbidden && (row.copy || row.restored)));
        break;
    case Status::Declined:
        // Went through, was taken from the account, or moved on: the list follows the registry.
        row.stale = !registry || registry->syncedRev >= registry->rev;
        item.overtaken = false;
        break;
    case Status::Waiting:
    case Status::Refused:
        // This device holds the account's version at that revision or later: the pull would no
        // longer take the held record. The revision alone does not tell: another device's change
        // can replace at the account, at one revision, a change of mine it took.
        row.stale = registry && registry->rev > 0 && registry->syncedRev == registry->rev &&
                    (row.copy ? !SyncUsecases::remoteWins(SyncRecord::fromJson(row.copy->whole),
                                                          LocalVersion{registry->rev, registry->updatedAt})
                              : registry->rev >= item.rev);
        break;
    case Status::Replaced:
    case Status::KeyMoved:
        // Its project was forgotten here: nothing left to apply again or to open.
        row.stale = !registry;
        break;
    }
    // Written here and never settled with the account, and the account's copy never came: the
    // account never had the record. A copy that came tells the account has it.
    item.creation = !item.incoming &&
                    (item.status == Status::Forbidden || item.status == Status::Quarantined || item.status == Status::Declined) &&
                    neverAtTheAccount(registry, item.rev) && !item.overtaken;
    // My deletion that lost to a later change the account keeps here quietly.
    item.resendsDeletion = item.status == Status::Replaced && !item.incoming && !item.onDevice && item.reason == kReplacedDeletion &&
                           !db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM sync_held WHERE kind = ? AND client_id = ? AND "
                                                               "direction = 'in' AND status = 'parked'"),
                                                {item.kind, item.clientId}));
    // My replaced version of a row that is gone comes back only where it can stand.
    // On a row still here, only what I changed comes back; nothing, where all of it names rows deleted since.
    if (item.status == Status::Replaced && !item.incoming && item.hasCopy && at) {
        const Standing standing = standingOf(c, at->table, row.copy->data);
        if (!item.onDevice && !standing.goneOwner.isEmpty())
            item.standsNowhere = standsNowhereSentence(standing.goneOwner);
        else if (item.onDevice && !standing.letGo.isEmpty())
            item.standsNowhere = putBackOf(c, at->table, {item.kind, item.clientId, false}, row.copy->data, row.base, heldStoredRow(c, *at),
                                           standing)
                                     .nothing;
    }
}

struct HeldState {
    Status status = Status::Waiting;
    qint64 rev = 0;
    std::optional<HeldCopy> copy;
    // What a replaced change started from; nothing for an entry kept without it.
    std::optional<HeldCopy> base;
    QString reason{};
    bool restored = false;
};

std::optional<HeldState> heldState(Connection &c, const SyncHeldKey &key) {
    Statement st(c.handle(), QStringLiteral("SELECT status, rev, record, base, reason, restored FROM sync_held WHERE kind = ? AND client_id = ? AND "
                                            "direction = ?"));
    st.bindAll({key.kind, key.clientId, heldDirection(key.incoming)});
    if (!st.step())
        return std::nullopt;
    const std::optional<Status> status = heldStatusFrom(db::textFromSql(st.value(0)).value_or(QString()));
    if (!status)
        return std::nullopt;
    return HeldState{*status, db::integerFromSql(st.value(1)).value_or(0), copyFrom(st.value(2)), copyFrom(st.value(3)),
                     db::textFromSql(st.value(4)).value_or(QString()), db::integerFromSql(st.value(5)).value_or(0) != 0};
}

// The entry as the list would show it now; nothing when it is gone.
std::optional<HeldRow> describedHeld(Connection &c, const SyncHeldKey &key) {
    const std::optional<HeldState> held = heldState(c, key);
    if (!held)
        return std::nullopt;
    HeldRow row;
    row.item.kind = key.kind;
    row.item.clientId = key.clientId;
    row.item.incoming = key.incoming;
    row.item.status = held->status;
    row.item.rev = held->rev;
    row.item.reason = held->reason;
    row.copy = held->copy;
    row.base = held->base;
    row.restored = held->restored;
    ProjectNames projects;
    describeHeld(c, row, projects);
    return row;
}

// The columns this device shows differently from the account (a project's key shown only here).
QJsonObject accountValuesHere(Connection &c, const SyncHeldKey &key) {
    const std::optional<QString> json = db::textFromSql(
        c.scalar(QStringLiteral("SELECT account_values FROM sync_registry WHERE kind = ? AND client_id = ?"), {key.kind, key.clientId}));
    return json ? QJsonDocument::fromJson(json->toUtf8()).object() : QJsonObject();
}

PutBack putBackOf(Connection &c, const QString &table, const SyncHeldKey &key, QJsonObject mine, const std::optional<HeldCopy> &base,
                  const std::optional<QHash<QString, SqlValue>> &current, const Standing &standing) {
    PutBack out;
    const QStringList keyColumns = db::SyncTableMap::keyColumns(table);
    const QString updatedAt = QStringLiteral("updated_at");
    // Mine differs from the row here in this column, and I changed it (or what I started from is not known).
    const auto changedByMe = [&](const QString &column, const std::optional<SqlValue> &value) {
        if (!value || (current && current->value(column) == *value))
            return false;
        return !(base && base->data.contains(column) && heldSqlOf(base->data.value(column)) == value);
    };
    QStringList lost;
    for (const QString &column : standing.letGo) {
        if (current) {
            if (changedByMe(column, heldSqlOf(mine.value(column))))
                lost << column;
            mine.remove(column); // stays where the row stands now
        } else {
            mine.insert(column, QJsonValue::Null);
        }
    }
    // A task's place follows the parent it stands under: with mine gone, so is the place I gave it.
    if (current && standing.letGo.contains(QStringLiteral("parent_id")) && table == QStringLiteral("tasks")) {
        mine.remove(QStringLiteral("path"));
        mine.remove(QStringLiteral("depth"));
    }
    if (!current && standing.liftedTo) {
        mine.insert(QStringLiteral("path"), QStringLiteral("/"));
        mine.insert(QStringLiteral("depth"), 0);
    }
    // Kept as the account has it: a value this device shows differently stays as shown.
    const QJsonObject shownHere = accountValuesHere(c, key);
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        const std::optional<QString> quoted = db::SyncTableMap::quotedColumn(table, it.key());
        const std::optional<SqlValue> value = heldSqlOf(it.value());
        // A column this version does not have cannot be written back; the rest can.
        if (!quoted || !value || it.key() == updatedAt)
            continue;
        if (current && keyColumns.contains(it.key()))
            continue;
        // Only what I changed: a column I left as it was keeps the other device's value.
        // An entry kept without what it started from writes back every column that differs.
        if (current && !changedByMe(it.key(), value))
            continue;
        if (current && shownHere.value(it.key()) == it.value())
            continue;
        // A number handed out here since stays reserved: my version never takes the counter back.
        if (current && it.key() == QStringLiteral("next_task_number") &&
            db::integerFromSql(*value).value_or(0) <= db::integerFromSql(current->value(it.key())).value_or(0))
            continue;
        out.columns << *quoted;
        out.values << *value;
    }
    if (out.columns.isEmpty() && !lost.isEmpty()) {
        const QString &column = lost.first();
        const QString noun = nounOfTable(standing.goneTable.value(column));
        out.nothing = column == QStringLiteral("parent_id") && table == QStringLiteral("tasks")
                          ? QStringLiteral("It cannot be put back, because the task it was moved under was deleted.")
                          : QStringLiteral("It cannot be put back, because the ") + noun + QStringLiteral(" it named was deleted.");
    }
    return out;
}

// A reference written empty because what it names is gone here stays the account's value, as a
// pulled row's does, unless I changed it: the row goes out naming what the account has.
void keepEmptiedReferences(Connection &c, const SyncHeldKey &key, const QJsonObject &mine, const std::optional<HeldCopy> &base,
                           const Standing &standing) {
    if (standing.emptying.isEmpty())
        return;
    QJsonObject values = accountValuesHere(c, key);
    QJsonObject emptied = values.value(sync_store::kEmptiedHere).toObject();
    for (const QString &column : standing.emptying) {
        const QJsonValue value = mine.value(column);
        if (base && base->data.contains(column) && base->data.value(column) == value)
            emptied.insert(column, value);
        else
            emptied.remove(column);
    }
    if (emptied.isEmpty())
        values.remove(sync_store::kEmptiedHere);
    else
        values.insert(sync_store::kEmptiedHere, emptied);
    c.execute(QStringLiteral("UPDATE sync_registry SET account_values = ? WHERE kind = ? AND client_id = ?"),
              {values.isEmpty() ? SqlValue() : SqlValue(sync_store::compact(values)), key.kind, key.clientId});
}

void dropHeld(Connection &c, const SyncHeldKey &key) {
    c.execute(QStringLiteral("DELETE FROM sync_held WHERE kind = ? AND client_id = ? AND direction = ?"),
              {key.kind, key.clientId, heldDirection(key.incoming)});
}

// The kept copy of a pulled record reads back as that record, kind and id alike.
bool readsAs(const HeldCopy &copy, const SyncHeldKey &key) {
    const SyncRecord record = SyncRecord::fromJson(copy.whole);
    return record.kind == key.kind && record.clientId == key.clientId;
}

bool isLocalChange(const SyncHeldKey &key, const HeldState &held) {
    return !key.incoming && (held.status == Status::Forbidden || held.status == Status::Quarantined || held.status == Status::Declined);
}

// The row still stands at the refused revision, and is not the account's copy come back over
// it: there is a change of mine to send or to drop.
bool stillMine(Connection &c, const SyncHeldKey &key, const HeldState &held) {
    if (held.status == Status::Forbidden && (held.copy || held.restored))
        return false;
    const std::optional<RegistryRow> registry = heldRegistryRow(c, key.kind, key.clientId);
    return registry && registry->rev == held.rev;
}

} // namespace

QCoro::Task<QList<SyncHeldItem>> SyncHeldActions::items() {
    auto reading = m_db->read([](Connection &c) {
        QList<HeldRow> rows;
        Statement st(c.handle(), QStringLiteral("SELECT kind, client_id, direction, status, reason, rev, record, noted_at, "
                                                "restored, base FROM sync_held ORDER BY noted_at, kind, client_id"));
        while (st.step()) {
            const std::optional<Status> status = heldStatusFrom(db::textFromSql(st.value(3)).value_or(QString()));
            if (!status)
                continue; // a later version's entry (that version lists it), or a row kept quietly
            HeldRow row;
            row.item.kind = db::textFromSql(st.value(0)).value_or(QString());
            row.item.clientId = db::textFromSql(st.value(1)).value_or(QString());
            row.item.incoming = db::textFromSql(st.value(2)) == QStringLiteral("in");
            row.item.status = *status;
            row.item.reason = db::textFromSql(st.value(4)).value_or(QString());
            row.item.rev = db::integerFromSql(st.value(5)).value_or(0);
            row.copy = copyFrom(st.value(6));
            row.item.notedAt = db::dateTimeFromSql(st.value(7)).value_or(QDateTime());
            row.restored = db::integerFromSql(st.value(8)).value_or(0) != 0;
            row.base = copyFrom(st.value(9));
            rows.append(std::move(row));
        }
        ProjectNames projects;
        for (HeldRow &row : rows)
            describeHeld(c, row, projects);
        return rows;
    });
    QList<HeldRow> rows = co_await reading;
    QList<SyncHeldItem> out;
    QList<SyncHeldItem> stale;
    for (HeldRow &row : rows)
        (row.stale ? stale : out).append(std::move(row.item));
    judgeReapply(out);
    if (!stale.isEmpty()) {
        auto clearing = m_db->write([stale](Connection &c) {
            for (const SyncHeldItem &s : stale)
                // Only the revision that was judged: a newer verdict noted meanwhile stays.
                c.execute(QStringLiteral("DELETE FROM sync_held WHERE kind = ? AND client_id = ? AND direction = ? AND rev = ?"),
                          {s.kind, s.clientId, heldDirection(s.incoming), s.rev});
        });
        co_await clearing;
    }
    co_return out;
}

void SyncHeldActions::judgeReapply(QList<SyncHeldItem> &items) const {
    const SyncReapplyRule rule = reapplyRule();
    for (SyncHeldItem &item : items)
        if (item.status == Status::Replaced && !item.incoming && (item.hasCopy || item.resendsDeletion))
            item.reapplyRefusal = !item.standsNowhere.isEmpty() ? item.standsNowhere
                                  : rule ? rule(item.kind, item.belongsTo, !item.onDevice && !item.resendsDeletion).value_or(QString())
                                         : QString();
}

QCoro::Task<std::optional<SyncHeldFollowUp>> SyncHeldActions::dismiss(SyncHeldKey key) {
    auto reading = m_db->read([key](Connection &c) { return describedHeld(c, key); });
    const std::optional<HeldRow> row = co_await reading;
    // Asked of the entry as it is now: a list read earlier may still have offered it.
    if (row && SyncHeldUsecases::holdsBackADeletion(row->item))
        throw SyncHeldRefusal(SyncHeldUsecases::notDismissed(row->item));
    const bool declined = row && !key.incoming && row->item.status == Status::Declined;
    // A row of mine the account did not take stays here by the user's choice: no longer listed,
    // but what stands under it is still not sent, until the account takes a later change of it.
    const bool keptHere = row && !key.incoming && row->item.onDevice && !row->item.overtaken &&
                          (row->item.status == Status::Forbidden || row->item.status == Status::Quarantined || declined);
    auto writing = m_db->write(
        [key, declined, keptHere](Connection &c) -> std::optional<SyncHeldFollowUp> {
            // A change the account keeps refusing is no longer offered: settled where it stands,
            // so only a later edit sends it again.
            if (declined)
                c.execute(QStringLiteral("UPDATE sync_registry SET synced_rev = rev WHERE kind = ? AND client_id = ? AND rev = "
                                         "(SELECT rev FROM sync_held WHERE kind = ? AND client_id = ? AND direction = 'out')"),
                          {key.kind, key.clientId, key.kind, key.clientId});
            if (keptHere) {
                c.execute(QStringLiteral("UPDATE sync_held SET status = ? WHERE kind = ? AND client_id = ? AND direction = 'out'"),
                          {sync_store::kParked, key.kind, key.clientId});
                return c.changes() > 0 ? std::optional(SyncHeldFollowUp::None) : std::nullopt;
            }
            // A pulled row that waits for what it stands under is the account's: no longer listed,
            // it is kept quietly and written when that arrives, never dropped for good.
            if (key.incoming) {
                c.execute(QStringLiteral("UPDATE sync_held SET status = ? WHERE kind = ? AND client_id = ? AND direction = 'in' AND "
                                         "status = 'waiting' AND json_valid(record) AND json_extract(record, '$.deletedAt') IS NULL"),
                          {sync_store::kParked, key.kind, key.clientId});
                if (c.changes() > 0)
                    return SyncHeldFollowUp::None;
            }
            // A row kept quietly is no entry to dismiss.
            c.execute(QStringLiteral("DELETE FROM sync_held WHERE kind = ? AND client_id = ? AND direction = ? AND status <> ?"),
                      {key.kind, key.clientId, heldDirection(key.incoming), sync_store::kParked});
            return c.changes() > 0 ? std::optional(SyncHeldFollowUp::None) : std::nullopt;
        },
        declined ? QSet<QString>{kHeldRegistry} : QSet<QString>{});
    co_return co_await writing;
}

QCoro::Task<std::optional<SyncHeldFollowUp>> SyncHeldActions::retry(SyncHeldKey key) {
    auto writing = m_db->write(
        [key](Connection &c) -> std::optional<SyncHeldFollowUp> {
            const std::optional<HeldState> held = heldState(c, key);
            if (!held)
                return std::nullopt;
            if (isLocalChange(key, *held)) {
                if (!stillMine(c, key, *held))
                    return std::nullopt;
                // Pending again at the refused revision (a declined one still is), and first in
                // line: the next push sends it.
                c.execute(QStringLiteral("UPDATE sync_registry SET synced_rev = CASE WHEN synced_rev >= rev THEN 0 ELSE synced_rev END, "
                                         "refused_turn = NULL WHERE kind = ? AND client_id = ?"),
                          {key.kind, key.clientId});
                dropHeld(c, key);
                // What was listed with it goes with it, after it.
                sync_store::offerListedWith(c, {key.clientId});
                return SyncHeldFollowUp::Sync;
            }
            if (!key.incoming || (held->status != Status::Waiting && held->status != Status::Refused))
                return std::nullopt;
            // From the kept copy only when it reads as this very record: an entry that is no
            // record, or has no kind or id of its own, and one kept without its copy, can only
            // come again from the account.
            if (held->copy && readsAs(*held->copy, key)) {
                if (held->status == Status::Refused)
                    c.execute(QStringLiteral("UPDATE sync_held SET status = 'waiting' WHERE kind = ? AND client_id = ? AND direction = 'in'"),
                              {key.kind, key.clientId});
                return SyncHeldFollowUp::Sync;
            }
            dropHeld(c, key);
            return SyncHeldFollowUp::SyncFromScratch;
        },
        {kHeldRegistry, kHeldTable});
    co_return co_await writing;
}

QCoro::Task<std::optional<SyncHeldFollowUp>> SyncHeldActions::takeAccountCopy(SyncHeldKey key) {
    auto writing = m_db->write(
        [key](Connection &c) -> std::optional<SyncHeldFollowUp> {
            const std::optional<HeldState> held = heldState(c, key);
            // A creation has no account's version to take.
            if (!held || !isLocalChange(key, *held) || neverAtTheAccount(heldRegistryRow(c, key.kind, key.clientId), held->rev) ||
                !stillMine(c, key, *held))
                return std::nullopt;
            // Revision 0: any pulled copy wins over this one, and it is not pending.
            c.execute(QStringLiteral("UPDATE sync_registry SET rev = 0, synced_rev = 0 WHERE kind = ? AND client_id = ?"),
                      {key.kind, key.clientId});
            if (c.changes() == 0)
                return std::nullopt;
            dropHeld(c, key);
            return SyncHeldFollowUp::SyncFromScratch;
        },
        {kHeldRegistry, kHeldTable});
    co_return co_await writing;
}

// What the account's deletion took with my version comes back with it, as it stood here: each
// row, parents first, unless it stands here again already or cannot stand (what held it did not
// come back); each a change of this device's, at a revision past the account's. A row the account
// took a later version of since (as this device has heard) is not mine to put back: one deleted
// since stays deleted, with what hangs from it; one changed since comes back as the account has
// it, no change of this device's.
namespace {

// A version of a row at the account: its revision and update time (Unix seconds, when known).
struct AccountVersion {
    qint64 rev = 0;
    std::optional<qint64> at;
    bool laterThan(const AccountVersion &other) const { return rev > other.rev || (rev == other.rev && at && other.at && *at > *other.at); }
};

// The latest version of the row this device has heard of from the account since the taking: a
// deletion the registry settled, or a pulled version kept aside as its parent was gone here.
struct SinceTaken {
    std::optional<AccountVersion> deleted;
    std::optional<SyncRecord> changed;
};

SinceTaken sinceTaken(Connection &c, const QString &kind, const QString &clientId, const AccountVersion &taken) {
    SinceTaken out;
    std::optional<AccountVersion> deletion;
    {
        const auto st = c.cached(QStringLiteral("SELECT rev, local_updated_at FROM sync_registry WHERE kind = ? AND client_id = ? AND "
                                                "deleted_at IS NOT NULL AND synced_rev >= rev"));
        st->bindAll({kind, clientId});
        if (st->step())
            deletion = AccountVersion{db::integerFromSql(st->value(0)).value_or(0), db::integerFromSql(st->value(1))};
        st->reset();
    }
    std::optional<SyncRecord> pulled;
    {
        const auto st = c.cached(QStringLiteral("SELECT record FROM sync_held WHERE kind = ? AND client_id = ? AND direction = 'in' AND "
                                                "record IS NOT NULL"));
        st->bindAll({kind, clientId});
        if (st->step())
            if (const std::optional<QString> json = db::textFromSql(st->value(0))) {
                SyncRecord r = SyncRecord::fromJson(QJsonDocument::fromJson(json->toUtf8()).object());
                if (r.fault.isEmpty() && !r.isDeletion() && r.kind == kind && r.clientId == clientId)
                    pulled = std::move(r);
            }
        st->reset();
    }
    const std::optional<AccountVersion> pulledVersion =
        pulled ? std::optional<AccountVersion>(AccountVersion{pulled->rev, db::integerFromSql(sync_store::secondsOf(pulled->updatedAt))})
               : std::nullopt;
    if (pulledVersion && pulledVersion->laterThan(taken) && !(deletion && deletion->laterThan(*pulledVersion)))
        out.changed = std::move(pulled);
    else if (deletion && deletion->laterThan(taken))
        out.deleted = deletion;
    return out;
}

void putBackTaken(Connection &c, const SyncHeldKey &key) {
    const std::optional<QString> json = db::textFromSql(c.scalar(
        QStringLiteral("SELECT taken_with FROM sync_held WHERE kind = ? AND client_id = ? AND direction = 'out'"), {key.kind, key.clientId}));
    if (!json)
        return;
    for (const QJsonValue &entry : QJsonDocument::fromJson(json->toUtf8()).array()) {
        const std::optional<Located> at = locateHeld(entry[QStringLiteral("kind")].toString(), entry[QStringLiteral("id")].toString());
        if (!at || heldStoredRow(c, *at))
            continue;
        QJsonObject data = entry[QStringLiteral("data")].toObject();
        QJsonObject accountValues = entry[QStringLiteral("values")].toObject();
        // Kept before the account's version was: nothing to judge by.
        const std::optional<AccountVersion> taken =
            entry[QStringLiteral("rev")].isDouble()
                ? std::optional<AccountVersion>(AccountVersion{entry[QStringLiteral("rev")].toInteger(),
                                                               entry[QStringLiteral("at")].isDouble()
                                                                   ? std::optional<qint64>(entry[QStringLiteral("at")].toInteger())
                                                                   : std::nullopt})
                : std::nullopt;
        const SinceTaken since = taken ? sinceTaken(c, entry[QStringLiteral("kind")].toString(), entry[QStringLiteral("id")].toString(), *taken)
                                       : SinceTaken{};
        if (since.deleted)
            continue;
        if (since.changed) {
            // The account's version, whole; what it does not name stays as it was taken.
            QJsonObject account = since.changed->data;
            for (auto it = data.begin(); it != data.end(); ++it)
                if (!account.contains(it.key()))
                    account.insert(it.key(), it.value());
            data = std::move(account);
            accountValues = QJsonObject();
        }
        // A reference emptied here whose row stands here again is written as the account has it;
        // one whose row went since the taking is written empty, as that deletion left every other
        // row that named it.
        {
            QJsonObject emptied = accountValues.value(sync_store::kEmptiedHere).toObject();
            const Standing standing = standingOf(c, at->table, sync_store::overlaid(data, accountValues));
            for (const QString &column : emptied.keys())
                if (data.value(column).isNull() && !standing.letGo.contains(column)) {
                    data.insert(column, emptied.value(column));
                    emptied.remove(column);
                }
            for (const QString &column : standing.emptying)
                if (!data.value(column).isNull()) {
                    // The account's version goes on naming it there, as a pulled one would.
                    if (since.changed)
                        emptied.insert(column, data.value(column));
                    data.insert(column, QJsonValue::Null);
                }
            if (emptied.isEmpty())
                accountValues.remove(sync_store::kEmptiedHere);
            else
                accountValues.insert(sync_store::kEmptiedHere, emptied);
        }
        QStringList columns;
        QStringList marks;
        QList<SqlValue> values;
        for (auto it = data.begin(); it != data.end(); ++it) {
            const std::optional<QString> quoted = db::SyncTableMap::quotedColumn(at->table, it.key());
            const std::optional<SqlValue> value = heldSqlOf(it.value());
            if (!quoted || !value)
                continue;
            columns << *quoted;
            marks << QStringLiteral("?");
            values << *value;
        }
        try {
            c.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(db::quoteIdentifier(at->table), columns.join(u','), marks.join(u',')),
                      values);
        } catch (const db::DbError &) {
            // A number or name taken here since: the row stays out, and so does what hangs from it.
            continue;
        }
        const SyncHeldKey own{entry[QStringLiteral("kind")].toString(), entry[QStringLiteral("id")].toString(), false};
        // A task stands where its parent stands now (a parent that stood here again may have moved).
        if (at->table == QLatin1String("tasks"))
            db::followParent(c, own.clientId);
        // The values the account holds apart from the row here come back with it, so that it goes
        // out as the account had it (a reference emptied here is not taken from the account).
        c.execute(QStringLiteral("UPDATE sync_registry SET account_values = ? WHERE kind = ? AND client_id = ?"),
                  {accountValues.isEmpty() ? SqlValue() : SqlValue(sync_store::compact(accountValues)), own.kind, own.clientId});
        if (since.changed) {
            // Settled as pulled: nothing of mine to send, nor to list.
            const SyncRecord &account = *since.changed;
            c.execute(QStringLiteral("UPDATE sync_registry SET rev = ?1, synced_rev = ?1, pulled_rev = ?1, local_updated_at = ?2, "
                                     "deleted_at = NULL, base_values = NULL, refused_turn = NULL WHERE kind = ?3 AND client_id = ?4"),
                      {account.rev, sync_store::secondsOf(account.updatedAt), own.kind, own.clientId});
            c.execute(QStringLiteral("DELETE FROM sync_held WHERE kind = ? AND client_id = ? AND direction = 'in'"), {own.kind, own.clientId});
            continue;
        }
        // Past the account's version: a push at its revision or below would never be taken.
        if (taken)
            c.execute(QStringLiteral("UPDATE sync_registry SET rev = MAX(rev, ?) WHERE kind = ? AND client_id = ?"),
                      {taken->rev + 1, own.kind, own.clientId});
        // A change of mine to the row itself, replaced by the same deletion, is back with it: that
        // entry keeps my version as the account would have it.
        if (const std::optional<HeldState> held = heldState(c, own); held && held->status == Status::Replaced && held->copy &&
                                                                     held->copy->data == sync_store::overlaid(data, accountValues))
            dropHeld(c, own);
    }
}
} // namespace

QCoro::Task<std::optional<SyncHeldFollowUp>> SyncHeldActions::reapply(SyncHeldKey key) {
    // Asked of the entry as it is now, not as a list read earlier showed it.
    if (const SyncReapplyRule rule = reapplyRule()) {
        auto reading = m_db->read([key](Connection &c) { return describedHeld(c, key); });
        const std::optional<HeldRow> row = co_await reading;
        if (row)
            if (const std::optional<QString> refusal =
                    rule(key.kind, row->recordProject, !row->item.onDevice && !row->item.resendsDeletion))
                throw SyncHeldRefusal(*refusal);
    }
    auto writing = m_db->write(
        [key](Connection &c) -> std::optional<SyncHeldFollowUp> {
            if (const std::optional<HeldRow> row = describedHeld(c, key); row && row->item.resendsDeletion) {
                // The account holds the later change here quietly, unseen: my deletion goes out
                // again after it, and that change is no longer written should its owner come back.
                const SqlValue now = db::toSql(db::currentStoredTime());
                c.execute(QStringLiteral("UPDATE sync_registry SET rev = rev + 1, local_updated_at = ?, "
                                         "deleted_at = COALESCE(deleted_at, ?) WHERE kind = ? AND client_id = ?"),
                          {now, now, key.kind, key.clientId});
                c.execute(QStringLiteral("DELETE FROM sync_held WHERE kind = ? AND client_id = ? AND direction = 'in'"),
                          {key.kind, key.clientId});
                dropHeld(c, key);
                return SyncHeldFollowUp::Sync;
            }
            const std::optional<HeldState> held = heldState(c, key);
            if (!held || key.incoming || held->status != Status::Replaced || !held->copy || held->copy->data.isEmpty())
                return std::nullopt;
            const std::optional<Located> at = locateHeld(key.kind, key.clientId);
            if (!at)
                return std::nullopt;
            const std::optional<QHash<QString, SqlValue>> current = heldStoredRow(c, *at);
            const QString updatedAt = QStringLiteral("updated_at");
            const bool stamped = db::SyncTableMap::quotedColumn(at->table, updatedAt).has_value();
            const SqlValue now = db::toSql(db::currentStoredTime());
            const Standing standing = standingOf(c, at->table, held->copy->data);
            if (!current && !standing.goneOwner.isEmpty())
                throw SyncHeldRefusal(standsNowhereSentence(standing.goneOwner));
            // A task never stands under itself: the parent my version names may stand under it now.
            if (at->table == QStringLiteral("tasks") && !standing.letGo.contains(QStringLiteral("parent_id")) &&
                held->copy->data.value(QStringLiteral("parent_id")).isString() &&
                db::standsUnder(c, held->copy->data.value(QStringLiteral("parent_id")).toString(), key.clientId))
                throw SyncHeldRefusal(QStringLiteral("It cannot be put back, because it would nest inside itself."));
            PutBack putBack = putBackOf(c, at->table, key, held->copy->data, held->base, current, standing);
            if (!putBack.nothing.isEmpty())
                throw SyncHeldRefusal(putBack.nothing);
            QStringList &columns = putBack.columns;
            QList<SqlValue> &values = putBack.values;
            if (current && columns.isEmpty()) {
                dropHeld(c, key); // the row already holds my version
                return SyncHeldFollowUp::None;
            }
            if (stamped) {
                columns << db::quoteIdentifier(updatedAt);
                values << now;
            }
            if (current) {
                QStringList sets;
                for (const QString &column : columns)
                    sets << column + QStringLiteral(" = ?");
                values << heldKeyArgs(*at);
                c.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(db::quoteIdentifier(at->table), sets.join(u','), at->where), values);
            } else {
                // Deleted meanwhile: my version comes back whole.
                QStringList marks;
                for (qsizetype i = 0; i < columns.size(); ++i)
                    marks << QStringLiteral("?");
                c.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(db::quoteIdentifier(at->table), columns.join(u','), marks.join(u',')),
                          values);
                keepEmptiedReferences(c, key, held->copy->data, held->base, standing);
                putBackTaken(c, key);
                if (standing.liftedTo)
                    db::liftTask(c, key.clientId, standing.liftedTo->first, standing.liftedTo->second);
            }
            // My version's path names the place it stood in; it stands where its parent is now.
            const auto placing = [](const QString &column) {
                return column == db::quoteIdentifier(QStringLiteral("parent_id")) || column == db::quoteIdentifier(QStringLiteral("path")) ||
                       column == db::quoteIdentifier(QStringLiteral("depth"));
            };
            if (at->table == QStringLiteral("tasks") && (!current || std::any_of(columns.cbegin(), columns.cend(), placing)))
                db::followParent(c, key.clientId);
            dropHeld(c, key);
            return SyncHeldFollowUp::Sync;
        },
        {kHeldRegistry, kHeldTable});
    co_return co_await writing;
}

} // namespace tovrin

/*
 * Translates between the kinds and client ids of the sync and the tables and key columns of the
 * database, using the descriptions in SyncTriggers and the table schemas. whereClause and
 * keyValues belong together: both follow the order of the key columns, so the values fit the
 * placeholders.
 */
#include "core/db/sync_table_map.h"

#include "core/db/sql_value.h"
#include "core/db/sync_triggers.h"
#include "core/db/tables/all_tables.h"

namespace tovrin::db {

std::optional<QString> SyncTableMap::tableFor(QStringView kind) {
    for (const SyncedTable &t : SyncTriggers::syncedTables())
        if (t.kind == kind)
            return t.table;
    return std::nullopt;
}

QStringList SyncTableMap::keyColumns(QStringView table) {
    const SyncedTable *t = SyncTriggers::syncedTable(table);
    return t ? t->keyColumns : QStringList();
}

std::optional<QString> SyncTableMap::whereClause(QStringView table) {
    const SyncedTable *t = SyncTriggers::syncedTable(table);
    if (!t)
        return std::nullopt;
    QStringList parts;
    for (const QString &column : t->keyColumns)
        parts << column + QStringLiteral(" = ?");
    return parts.join(QStringLiteral(" AND "));
}

std::optional<QStringList> SyncTableMap::keyValues(QStringView table, const QString &clientId) {
    const SyncedTable *t = SyncTriggers::syncedTable(table);
    if (!t)
        return std::nullopt;
    // A single-column key takes the whole id, even one that holds a "/".
    if (t->keyColumns.size() == 1)
        return QStringList{clientId};
    const qsizetype slash = clientId.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    // "p1/a/b" becomes "p1" and "a/b", so the first key value itself must not contain a "/".
    return QStringList{clientId.left(slash), clientId.mid(slash + 1)};
}

std::optional<QString> SyncTableMap::quotedColumn(QStringView table, QStringView column) {
    if (!SyncTriggers::syncedTable(table))
        return std::nullopt;
    const TableSchema *schema = tableSchema(table);
    // The name has to be found in the schema before it is quoted into SQL.
    if (schema && schema->indexOf(column) >= 0)
        return quoteIdentifier(column);
    return std::nullopt;
}

} // namespace tovrin::db

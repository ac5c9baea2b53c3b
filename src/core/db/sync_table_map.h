#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tovrin::db {

// Kinds ↔ tables and record keys for the sync, which applies pulled records by kind and key.
class SyncTableMap {
public:
    // The first synced table whose kind is exactly `kind` (case included).
    static std::optional<QString> tableFor(QStringView kind);
    // The key columns of a synced table; empty for any other table.
    static QStringList keyColumns(QStringView table);
    // "project_id = ? AND name = ?" for project_tags; nothing for a table that is not synced.
    static std::optional<QString> whereClause(QStringView table);
    // The values for whereClause's placeholders, split from a client id. A two-column key splits
    // at the first "/" and keeps the rest whole, so a tag name holding "/" survives; nothing when
    // the id has no "/" or the table is not synced.
    static std::optional<QStringList> keyValues(QStringView table, const QString &clientId);
    // The quoted identifier of a column of a synced table, or nothing when the table does not
    // have that column. Column names that arrive with a pulled record go through this.
    static std::optional<QString> quotedColumn(QStringView table, QStringView column);
};

} // namespace tovrin::db

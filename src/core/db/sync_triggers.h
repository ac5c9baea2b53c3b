#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tovrin::db {

class Connection;

// One table whose changes the triggers file in sync_registry.
struct SyncedTable {
    QString table;
    QString kind;
    // The table's primary key; its values joined by "/" give the registry's client_id.
    QStringList keyColumns;
    // keyColumns joined as one SQL text expression, unqualified ("project_id || '/' || name").
    QString keyExpression;
    // The project the record is filed under, with "{row}" for the row alias; empty for none.
    QString projectExpression;
    // A table the project expression reads; without it the expression is NULL.
    QString needsTable;
};

// The SQL of the change registry: the three triggers per synced table and the back-fills that
// upgrades run. Everything here is text built from the table descriptions; nothing runs.
class SyncTriggers {
public:
    // The 15 synced tables in their fixed order (triggers, back-fills and kind look-ups follow it).
    static const QList<SyncedTable> &syncedTables();
    // nullptr for a table that is not synced.
    static const SyncedTable *syncedTable(QStringView table);

    // "time_blocks" → "timeBlock", "project_tag_catalog" → "projectTagCatalog".
    static QString kindFor(QStringView table);
    // The table's project expression over the alias; "NULL" when it has none or needs a table
    // that is not in `tables`.
    static QString projectExpression(QStringView table, QStringView alias, const QSet<QString> &tables);
    // Puts "alias." in front of every identifier of a key expression.
    static QString qualified(QStringView expression, QStringView alias);

    static QString insertTrigger(const SyncedTable &t, const QSet<QString> &tables);
    static QString updateTrigger(const SyncedTable &t, const QSet<QString> &tables);
    static QString deleteTrigger(const SyncedTable &t, const QSet<QString> &tables);

    // Insert, update and delete trigger of every synced table in `tables`, in order.
    static QStringList createAll(const QSet<QString> &tables);
    // The same for the synced tables in `which` only; `tables` is every table the file has.
    static QStringList createFor(const QSet<QString> &which, const QSet<QString> &tables);
    // The tables that have a sync trigger in the file now.
    static QSet<QString> tablesWithTriggers(Connection &db);
    // "DROP TRIGGER IF EXISTS" for all 45 triggers, whatever tables exist.
    static QStringList dropAll();
    // Files every existing row of every synced table in `tables` that is not filed yet.
    static QStringList backfill(const QSet<QString> &tables);
    // Refills the registry's project ids from the records; none without sync_registry in `tables`.
    static QStringList backfillProjectIds(const QSet<QString> &tables);

    // The current time as every registry text writes it.
    static QString now();
};

} // namespace tovrin::db

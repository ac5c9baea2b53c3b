#pragma once

#include "core/db/tables/projects_table.h"
#include "core/db/tables/project_tags_table.h"
#include "core/db/tables/project_scopes_table.h"
#include "core/db/tables/scope_phases_table.h"
#include "core/db/tables/tasks_table.h"
#include "core/db/tables/checklist_items_table.h"
#include "core/db/tables/labels_table.h"
#include "core/db/tables/task_labels_table.h"
#include "core/db/tables/time_blocks_table.h"
#include "core/db/tables/work_sessions_table.h"
#include "core/db/tables/repo_connections_table.h"
#include "core/db/tables/commit_links_table.h"
#include "core/db/tables/versions_table.h"
#include "core/db/tables/release_notes_table.h"
#include "core/db/tables/task_attachments_table.h"
#include "core/db/tables/project_tag_catalog_table.h"
#include "core/db/tables/sync_registry_table.h"
#include "core/db/tables/sync_state_table.h"
#include "core/db/tables/sync_held_table.h"

#include <QList>

#include <functional>
#include <optional>

// The 19 tables in creation order (parents before the tables that refer to them).
#define TOVRIN_ALL_TABLES(X) \
    X(Projects) \
    X(ProjectTags) \
    X(ProjectScopes) \
    X(ScopePhases) \
    X(Tasks) \
    X(ChecklistItems) \
    X(Labels) \
    X(TaskLabels) \
    X(TimeBlocks) \
    X(WorkSessions) \
    X(RepoConnections) \
    X(CommitLinks) \
    X(Versions) \
    X(ReleaseNotes) \
    X(TaskAttachments) \
    X(ProjectTagCatalog) \
    X(SyncRegistry) \
    X(SyncState) \
    X(SyncHeld)

namespace tovrin::db {

// The schemas of all tables, in creation order.
const QList<const TableSchema *> &allTableSchemas();
// The schema of the table with this SQL name; null for a name that is none of them.
const TableSchema *tableSchema(QStringView sqlName);

// A stored value the table's record cannot be read from.
struct UnreadableCell {
    // The column's SQL name.
    QString column;
    // NULL where the column keeps a value; otherwise a value of the wrong type.
    bool missing = false;
};

// The first value of one stored row of the table that its record cannot be read from, by the
// same mapping every read of the table applies (`value` gives the stored value of a column by its
// SQL name); nothing when the row reads, or for a table that is none of them.
std::optional<UnreadableCell> unreadableCell(QStringView sqlName, const std::function<SqlValue(const QString &)> &value);

class Connection;

// The stored row of a table by its primary key, as every read of the table reads it.
struct StoredRowCheck {
    bool found = false;
    // The first value its record cannot be read from; nothing when it reads.
    std::optional<UnreadableCell> unreadable{};
};

// Reads the row of the table whose primary key columns hold `key` (in key order) through the
// table's record mapping, with one prepared statement per table kept on the connection; found is
// false when no row has that key or the table is none of them.
StoredRowCheck checkStoredRow(Connection &c, QStringView sqlName, const QList<SqlValue> &key);

} // namespace tovrin::db

/*
 * Defines the commit_links table from one column list, which is expanded three times: into the
 * column descriptions, into the record for a stored row and into the companion, the partial row
 * used for writing. The description struct adds the SQL name and the keys, and TableDescription
 * wraps it under the alias at the end. A column added to the list reaches all three expansions,
 * but insert() is written by hand and has to be extended separately. Of the two columns that name
 * other rows, task_id is a foreign key with cascade, while repo_connection_id is plain text with
 * no constraint.
 */
#pragma once

#include "core/db/table.h"

// commit_links: one link between a commit of a known repository and a task its message names; written once.
// A link is evidence: it stays when its repository is unlinked and goes only with its task.
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_COMMIT_LINKS_COLUMNS(C) \
    C(id,                "id",                  Text,      NotNull,   noDefault(),  noConstraint(),                                                    noBounds()) \
    C(repoConnectionId,  "repo_connection_id",  Text,      NotNull,   noDefault(),  noConstraint(),                                                    noBounds()) \
    C(taskId,            "task_id",             Text,      NotNull,   noDefault(),  constraint("REFERENCES tasks (id) ON DELETE CASCADE"),             noBounds()) \
    C(sha,               "sha",                 Text,      NotNull,   noDefault(),  noConstraint(),                                                    noBounds()) \
    C(taskKey,           "task_key",            Text,      NotNull,   noDefault(),  noConstraint(),                                                    noBounds()) \
    C(branch,            "branch",              Text,      Nullable,  noDefault(),  noConstraint(),                                                    noBounds()) \
    C(action,            "action",              Text,      NotNull,   noDefault(),  noConstraint(),                                                    noBounds()) \
    C(source,            "source",              Text,      NotNull,   noDefault(),  noConstraint(),                                                    noBounds()) \
    C(message,           "message",             Text,      NotNull,   noDefault(),  noConstraint(),                                                    noBounds()) \
    C(authorName,        "author_name",         Text,      Nullable,  noDefault(),  noConstraint(),                                                    noBounds()) \
    C(url,               "url",                 Text,      Nullable,  noDefault(),  noConstraint(),                                                    noBounds()) \
    C(authoredAt,        "authored_at",         DateTime,  NotNull,   noDefault(),  noConstraint(),                                                    noBounds()) \
    C(createdAt,         "created_at",          DateTime,  NotNull,   noDefault(),  noConstraint(),                                                    noBounds())

namespace tovrin::db {

// Both row types are declared ahead because the description struct aliases them, while the macros
// that define them take that struct as an argument and so have to follow it.
struct CommitLinkRecord;
struct CommitLinksCompanion;

struct CommitLinks {
    using Record = CommitLinkRecord;
    using Companion = CommitLinksCompanion;
    static constexpr const char *kSqlName = "commit_links";
    static constexpr const char *kRecordName = "CommitLinkRecord";
    // Repeats as text the companion type passed to the macro below, so renaming the type means
    // changing both. A table with no partial row, such as checklist_items, holds nullptr here and
    // has no Companion alias.
    static constexpr const char *kCompanionName = "CommitLinksCompanion";
    // Rows are addressed by id, but what makes a link distinct is the unique key below. A commit
    // that names two tasks gives two rows with the same sha and different task_id values; the same
    // three values again under a fresh id would break the unique key.
    static constexpr const char *kPrimaryKey = "id";
    // Unique keys separated by ";", columns by ",".
    static constexpr const char *kUniqueKeys = "repo_connection_id,sha,task_id";
    TOVRIN_TABLE_COLUMNS(TOVRIN_COMMIT_LINKS_COLUMNS)
};

// The insert() function is itself passed as a macro argument. Parentheses shield commas from the
// preprocessor but braces do not, so the initializer list below splits into several arguments and
// relies on the companion macro accepting a variable number of them.
TOVRIN_TABLE_RECORD(CommitLinks, CommitLinkRecord, TOVRIN_COMMIT_LINKS_COLUMNS)
TOVRIN_TABLE_RECORD_HASH(CommitLinkRecord)
TOVRIN_TABLE_COMPANION(CommitLinks, CommitLinksCompanion, TOVRIN_COMMIT_LINKS_COLUMNS,
    // Insert form: the columns required on insert as values; the optional ones stay absent unless given.
    static CommitLinksCompanion insert(QString id,
                                       QString repoConnectionId,
                                       QString taskId,
                                       QString sha,
                                       QString taskKey,
                                       QString action,
                                       QString source,
                                       QString message,
                                       QDateTime authoredAt,
                                       QDateTime createdAt,
                                       Value<std::optional<QString>> branch = {},
                                       Value<std::optional<QString>> authorName = {},
                                       Value<std::optional<QString>> url = {}) {
        // C++ requires designated initializers in declaration order, and the companion's fields
        // follow the column list. That is why branch stands between taskKey and action here,
        // although it is a trailing parameter above. Moving a column in the list means moving its
        // line here too.
        return {.id = std::move(id),
                .repoConnectionId = std::move(repoConnectionId),
                .taskId = std::move(taskId),
                .sha = std::move(sha),
                .taskKey = std::move(taskKey),
                .branch = std::move(branch),
                .action = std::move(action),
                .source = std::move(source),
                .message = std::move(message),
                .authorName = std::move(authorName),
                .url = std::move(url),
                .authoredAt = std::move(authoredAt),
                .createdAt = std::move(createdAt)};
    })

using CommitLinksTable = TableDescription<CommitLinks>;

} // namespace tovrin::db

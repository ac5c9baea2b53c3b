/*
 * Defines the repo_connections table from one column list that produces the column descriptions,
 * the record and the companion. The table has no foreign keys in either direction: project_id here
 * and repo_connection_id in commit_links are both unconstrained text. Deleting a project or a
 * connection therefore changes nothing on the other side through the schema, and any such tidying
 * has to be done by code. New rows start from insert(), which needs just the identity of the
 * repository and the two timestamps.
 */
#pragma once

#include "core/db/table.h"

// repo_connections: one GitHub repository known on this device; project_id is plain text, not a reference.
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_REPO_CONNECTIONS_COLUMNS(C) \
    C(id,              "id",                Text,      NotNull,   noDefault(),               noConstraint(),  noBounds()) \
    C(owner,           "owner",             Text,      NotNull,   noDefault(),               noConstraint(),  noBounds()) \
    C(name,            "name",              Text,      NotNull,   noDefault(),               noConstraint(),  noBounds()) \
    C(defaultBranch,   "default_branch",    Text,      NotNull,   defaultText("main"),       noConstraint(),  noBounds()) \
    C(trackedBranch,   "tracked_branch",    Text,      Nullable,  noDefault(),               noConstraint(),  noBounds()) \
    C(projectId,       "project_id",        Text,      Nullable,  noDefault(),               noConstraint(),  noBounds()) \
    C(status,          "status",            Text,      NotNull,   defaultText("connected"),  noConstraint(),  noBounds()) \
    C(tokenExpiresAt,  "token_expires_at",  DateTime,  Nullable,  noDefault(),               noConstraint(),  noBounds()) \
    C(lastSyncedSha,   "last_synced_sha",   Text,      Nullable,  noDefault(),               noConstraint(),  noBounds()) \
    C(lastSyncedAt,    "last_synced_at",    DateTime,  Nullable,  noDefault(),               noConstraint(),  noBounds()) \
    C(createdAt,       "created_at",        DateTime,  NotNull,   noDefault(),               noConstraint(),  noBounds()) \
    C(updatedAt,       "updated_at",        DateTime,  NotNull,   noDefault(),               noConstraint(),  noBounds())

namespace tovrin::db {

// The aliases in the description struct need both names before the macros below define the types.
struct RepoConnectionRecord;
struct RepoConnectionsCompanion;

struct RepoConnections {
    using Record = RepoConnectionRecord;
    using Companion = RepoConnectionsCompanion;
    static constexpr const char *kSqlName = "repo_connections";
    static constexpr const char *kRecordName = "RepoConnectionRecord";
    static constexpr const char *kCompanionName = "RepoConnectionsCompanion";
    // The row id is separate from the repository's own identity, which is the pair of owner and
    // name. Two owners may each have a repository with the same name, but the same pair cannot be
    // stored twice, even with different ids.
    static constexpr const char *kPrimaryKey = "id";
    // Unique keys separated by ";", columns by ",".
    static constexpr const char *kUniqueKeys = "owner,name";
    // The list order gives the column order. Five of the Nullable columns can be empty from the
    // start: the branch choice, the project link, the token expiry and the last synced commit and
    // time, so readers have to handle each of them as an optional.
    TOVRIN_TABLE_COLUMNS(TOVRIN_REPO_CONNECTIONS_COLUMNS)
};

// Record and companion share the list with the schema. The insert() text that follows is an
// argument of the companion macro, so it is written without preprocessor directives, which have
// undefined behaviour inside macro arguments.
TOVRIN_TABLE_RECORD(RepoConnections, RepoConnectionRecord, TOVRIN_REPO_CONNECTIONS_COLUMNS)
TOVRIN_TABLE_RECORD_HASH(RepoConnectionRecord)
TOVRIN_TABLE_COMPANION(RepoConnections, RepoConnectionsCompanion, TOVRIN_REPO_CONNECTIONS_COLUMNS,
    // Insert form: the columns required on insert as values; the optional ones stay absent unless given.
    static RepoConnectionsCompanion insert(QString id,
                                           QString owner,
                                           QString name,
                                           QDateTime createdAt,
                                           QDateTime updatedAt,
                                           Value<QString> defaultBranch = {},
                                           Value<std::optional<QString>> trackedBranch = {},
                                           Value<std::optional<QString>> projectId = {},
                                           Value<QString> status = {},
                                           Value<std::optional<QDateTime>> tokenExpiresAt = {},
                                           Value<std::optional<QString>> lastSyncedSha = {},
                                           Value<std::optional<QDateTime>> lastSyncedAt = {}) {
        // With the five required arguments alone, defaultBranch and status stay absent, so the row
        // takes "main" and "connected", and the nullable columns end up null. The two timestamps
        // close the list although they come fourth and fifth among the parameters, because the
        // initializers have to follow column order.
        return {.id = std::move(id),
                .owner = std::move(owner),
                .name = std::move(name),
                .defaultBranch = std::move(defaultBranch),
                .trackedBranch = std::move(trackedBranch),
                .projectId = std::move(projectId),
                .status = std::move(status),
                .tokenExpiresAt = std::move(tokenExpiresAt),
                .lastSyncedSha = std::move(lastSyncedSha),
                .lastSyncedAt = std::move(lastSyncedAt),
                .createdAt = std::move(createdAt),
                .updatedAt = std::move(updatedAt)};
    })

using RepoConnectionsTable = TableDescription<RepoConnections>;

} // namespace tovrin::db

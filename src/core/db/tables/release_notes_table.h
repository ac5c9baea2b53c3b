/*
 * Defines the release_notes table from one column list, expanded into column descriptions, a
 * record and a companion. An entry has two parents with different delete rules: it is removed with
 * its version, but outlives its scope phase and merely loses the link to it. Both parent tables
 * therefore have to come earlier in the creation order.
 */
#pragma once

#include "core/db/table.h"

// release_notes: one release note entry of a version. Its writers fill the partial row slot by slot (no insert form).
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_RELEASE_NOTES_COLUMNS(C) \
    C(id,            "id",              Text,      NotNull,   noDefault(),             noConstraint(),                                                 noBounds()) \
    C(versionId,     "version_id",      Text,      NotNull,   noDefault(),             constraint("REFERENCES versions (id) ON DELETE CASCADE"),       noBounds()) \
    C(scopePhaseId,  "scope_phase_id",  Text,      Nullable,  noDefault(),             constraint("REFERENCES scope_phases (id) ON DELETE SET NULL"),  noBounds()) \
    C(kind,          "kind",            Text,      NotNull,   defaultText("feature"),  noConstraint(),                                                 noBounds()) \
    C(summary,       "summary",         Text,      NotNull,   noDefault(),             noConstraint(),                                                 lengthBetween(1, 500)) \
    C(taskKey,       "task_key",        Text,      Nullable,  noDefault(),             noConstraint(),                                                 noBounds()) \
    C(isEdited,      "is_edited",       Boolean,   NotNull,   defaultBoolean(false),   noConstraint(),                                                 noBounds()) \
    C(sortOrder,     "sort_order",      Integer,   NotNull,   defaultInteger(0),       noConstraint(),                                                 noBounds()) \
    C(createdAt,     "created_at",      DateTime,  NotNull,   noDefault(),             noConstraint(),                                                 noBounds()) \
    C(updatedAt,     "updated_at",      DateTime,  NotNull,   noDefault(),             noConstraint(),                                                 noBounds())

namespace tovrin::db {

// Forward declarations for the aliases in the description struct; the macros after it supply the
// definitions.
struct ReleaseNoteRecord;
struct ReleaseNotesCompanion;

struct ReleaseNotes {
    using Record = ReleaseNoteRecord;
    using Companion = ReleaseNotesCompanion;
    static constexpr const char *kSqlName = "release_notes";
    static constexpr const char *kRecordName = "ReleaseNoteRecord";
    static constexpr const char *kCompanionName = "ReleaseNotesCompanion";
    static constexpr const char *kPrimaryKey = "id";
    static constexpr const char *kUniqueKeys = "";
    // scope_phase_id has to stay Nullable because its foreign key uses ON DELETE SET NULL; with
    // NotNull, deleting a phase that still has notes would fail. task_key has no constraint, so it
    // is kept as text whatever happens to the task.
    TOVRIN_TABLE_COLUMNS(TOVRIN_RELEASE_NOTES_COLUMNS)
};

// The companion macro gets no function argument here, so nothing makes a caller supply the
// required columns. Whoever fills a new row has to set id, versionId, summary, createdAt and
// updatedAt, which are NotNull without a default. kind, isEdited and sortOrder may stay absent and
// become "feature", false and 0.
TOVRIN_TABLE_RECORD(ReleaseNotes, ReleaseNoteRecord, TOVRIN_RELEASE_NOTES_COLUMNS)
TOVRIN_TABLE_RECORD_HASH(ReleaseNoteRecord)
TOVRIN_TABLE_COMPANION(ReleaseNotes, ReleaseNotesCompanion, TOVRIN_RELEASE_NOTES_COLUMNS)

using ReleaseNotesTable = TableDescription<ReleaseNotes>;

} // namespace tovrin::db

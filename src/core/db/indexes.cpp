/*
 * Holds the fixed list of the database's indexes, each described by its names, its table and the
 * SQL that creates it. A small helper derives that SQL from the same names, so description and
 * statement cannot disagree. Nothing is executed here: callers get the list by reference and run
 * the statements themselves, once the tables exist.
 */
#include "core/db/indexes.h"

namespace tovrin::db {

namespace {

// For example, "tasks_path_idx", "tasks" and "path" give CREATE INDEX tasks_path_idx ON tasks
// (path). Names go in unquoted, so they must be plain identifiers. There is no IF NOT EXISTS:
// running the statement where the index already exists fails.
IndexDescription index(const char *accessor, const char *name, const char *table, const char *column) {
    const QString n = QString::fromLatin1(name);
    const QString t = QString::fromLatin1(table);
    return {QString::fromLatin1(accessor), n, t,
            QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(n, t, QString::fromLatin1(column))};
}

} // namespace

const QList<IndexDescription> &allIndexes() {
    // Built on the first call and shared afterwards, so the returned reference stays valid between
    // calls. The order of the entries is the order of creation.
    static const QList<IndexDescription> all = {
        index("tasksProjectIdx", "tasks_project_idx", "tasks", "project_id"),
        index("tasksPathIdx", "tasks_path_idx", "tasks", "path"),
        index("checklistTaskIdx", "checklist_task_idx", "checklist_items", "task_id"),
        index("timeBlocksProjectIdx", "time_blocks_project_idx", "time_blocks", "project_id"),
        index("workSessionsProjectIdx", "work_sessions_project_idx", "work_sessions", "project_id"),
        index("workSessionsStartedIdx", "work_sessions_started_idx", "work_sessions", "started_at"),
        index("commitLinksTaskIdx", "commit_links_task_idx", "commit_links", "task_id"),
        index("commitLinksRepoIdx", "commit_links_repo_idx", "commit_links", "repo_connection_id"),
        index("projectScopesProjectIdx", "project_scopes_project_idx", "project_scopes", "project_id"),
        index("scopePhasesScopeIdx", "scope_phases_scope_idx", "scope_phases", "scope_id"),
        index("versionsProjectIdx", "versions_project_idx", "versions", "project_id"),
        index("releaseNotesVersionIdx", "release_notes_version_idx", "release_notes", "version_id"),
        // Without these, deleting a parent row scans the whole referencing table once per deleted
        // row to find what cascades: forgetting a project of 2,000 tasks visited 4 million rows.
        index("tasksParentIdx", "tasks_parent_idx", "tasks", "parent_id"),
        index("tasksScopePhaseIdx", "tasks_scope_phase_idx", "tasks", "scope_phase_id"),
        index("taskLabelsLabelIdx", "task_labels_label_idx", "task_labels", "label_id"),
        index("taskAttachmentsTaskIdx", "task_attachments_task_idx", "task_attachments", "task_id"),
        index("releaseNotesScopePhaseIdx", "release_notes_scope_phase_idx", "release_notes", "scope_phase_id"),
    };
    return all;
}

} // namespace tovrin::db

#!/usr/bin/env python3
"""Writes the frozen database files of schema versions 1 to 20 into fixtures/.

Each file looks as the program of that version left it: the tables that version had, each with
the columns it had then (today's definitions minus what later versions added), the indexes of
those tables, the sync triggers of its time where it had the change registry, user_version set,
and one standard set of rows, written through those triggers. The files are committed; run this
again only to change the standard rows, never to follow today's table definitions.

    python3 make_fixtures.py
"""

import os
import sqlite3

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "fixtures")

# Old registry rows get fixed times, so that the files do not change between runs.
FILED_AT = 1_700_000_000

# (name, definition, version that brought the column). Column order is today's.
TABLES = [
    ("projects", 1, [
        ("id", "TEXT NOT NULL", 1),
        ("key", "TEXT NOT NULL", 1),
        ("name", "TEXT NOT NULL", 1),
        ("description", "TEXT NULL", 1),
        ("color_value", "INTEGER NOT NULL", 1),
        ("status", "TEXT NOT NULL", 1),
        ("target_date", "INTEGER NULL", 1),
        ("next_task_number", "INTEGER NOT NULL DEFAULT 1", 1),
        ("sort_order", "INTEGER NOT NULL DEFAULT 0", 1),
        ("created_at", "INTEGER NOT NULL", 1),
        ("updated_at", "INTEGER NOT NULL", 1),
    ], lambda v: ["PRIMARY KEY (id)", "UNIQUE (key)"]),
    ("project_tags", 5, [
        ("project_id", "TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE", 5),
        ("name", "TEXT NOT NULL", 5),
    ], lambda v: ["PRIMARY KEY (project_id, name)"]),
    ("project_scopes", 8, [
        ("id", "TEXT NOT NULL", 8),
        ("project_id", "TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE", 8),
        ("name", "TEXT NOT NULL", 8),
        ("description", "TEXT NULL", 8),
        ("status", "TEXT NOT NULL DEFAULT 'planned'", 8),
        ("default_version_id", "TEXT NULL", 8),
        ("sort_order", "INTEGER NOT NULL DEFAULT 0", 8),
        ("created_at", "INTEGER NOT NULL", 8),
        ("updated_at", "INTEGER NOT NULL", 8),
    ], lambda v: ["PRIMARY KEY (id)"]),
    ("scope_phases", 8, [
        ("id", "TEXT NOT NULL", 8),
        ("scope_id", "TEXT NOT NULL REFERENCES project_scopes (id) ON DELETE CASCADE", 8),
        ("name", "TEXT NOT NULL", 8),
        ("goal", "TEXT NULL", 8),
        ("status", "TEXT NOT NULL DEFAULT 'planned'", 8),
        ("deadline", "INTEGER NULL", 21),
        ("finished_at", "INTEGER NULL", 8),
        ("version_id", "TEXT NULL", 8),
        ("sort_order", "INTEGER NOT NULL DEFAULT 0", 8),
        ("created_at", "INTEGER NOT NULL", 8),
        ("updated_at", "INTEGER NOT NULL", 8),
    ], lambda v: ["PRIMARY KEY (id)"]),
    ("tasks", 1, [
        ("id", "TEXT NOT NULL", 1),
        ("project_id", "TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE", 1),
        ("number", "INTEGER NOT NULL", 1),
        ("key_suffix", "TEXT NOT NULL", 15),
        ("title", "TEXT NOT NULL", 1),
        ("notes", "TEXT NULL", 1),
        ("status", "TEXT NOT NULL", 1),
        ("priority", "TEXT NOT NULL", 1),
        ("parent_id", "TEXT REFERENCES tasks (id) ON DELETE CASCADE", 1),
        ("scope_phase_id", "TEXT NULL REFERENCES scope_phases (id) ON DELETE SET NULL", 8),
        ("path", "TEXT NOT NULL", 1),
        ("depth", "INTEGER NOT NULL DEFAULT 0", 1),
        ("sort_order", "INTEGER NOT NULL DEFAULT 0", 1),
        ("due_date", "INTEGER NULL", 1),
        ("remind_at", "INTEGER NULL", 17),
        ("estimate_minutes", "INTEGER NULL", 1),
        ("completed_at", "INTEGER NULL", 1),
        ("completed_by_name", "TEXT NULL", 19),
        ("created_at", "INTEGER NOT NULL", 1),
        ("updated_at", "INTEGER NOT NULL", 1),
    ], lambda v: ["PRIMARY KEY (id)",
                  "UNIQUE (project_id, number, key_suffix)" if v >= 15 else "UNIQUE (project_id, number)"]),
    ("checklist_items", 1, [
        ("id", "TEXT NOT NULL", 1),
        ("task_id", "TEXT NOT NULL REFERENCES tasks (id) ON DELETE CASCADE", 1),
        ("title", "TEXT NOT NULL", 1),
        ("is_done", "INTEGER NOT NULL DEFAULT 0 CHECK (is_done IN (0, 1))", 1),
        ("sort_order", "INTEGER NOT NULL DEFAULT 0", 1),
        ("created_at", "INTEGER NOT NULL", 1),
    ], lambda v: ["PRIMARY KEY (id)"]),
    ("labels", 1, [
        ("id", "TEXT NOT NULL", 1),
        ("project_id", "TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE", 1),
        ("name", "TEXT NOT NULL", 1),
        ("color_value", "INTEGER NOT NULL", 1),
        ("sort_order", "INTEGER NOT NULL DEFAULT 0", 9),
        ("created_at", "INTEGER NOT NULL", 1),
    ], lambda v: ["PRIMARY KEY (id)", "UNIQUE (project_id, name)"]),
    ("task_labels", 1, [
        ("task_id", "TEXT NOT NULL REFERENCES tasks (id) ON DELETE CASCADE", 1),
        ("label_id", "TEXT NOT NULL REFERENCES labels (id) ON DELETE CASCADE", 1),
    ], lambda v: ["PRIMARY KEY (task_id, label_id)"]),
    ("time_blocks", 2, [
        ("id", "TEXT NOT NULL", 2),
        ("project_id", "TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE", 2),
        ("title", "TEXT NULL", 2),
        ("start_minute", "INTEGER NOT NULL", 2),
        ("end_minute", "INTEGER NOT NULL", 2),
        ("weekday_mask", "INTEGER NOT NULL", 2),
        ("starts_on", "INTEGER NOT NULL", 2),
        ("ends_on", "INTEGER NULL", 2),
        ("reminder_offsets", "TEXT NOT NULL DEFAULT '10,0'", 2),
        ("created_at", "INTEGER NOT NULL", 2),
        ("updated_at", "INTEGER NOT NULL", 2),
    ], lambda v: ["PRIMARY KEY (id)"]),
    ("work_sessions", 3, [
        ("id", "TEXT NOT NULL", 3),
        ("project_id", "TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE", 3),
        ("task_id", "TEXT NULL", 3),
        ("started_at", "INTEGER NOT NULL", 3),
        ("ended_at", "INTEGER NULL", 3),
    ], lambda v: ["PRIMARY KEY (id)"]),
    ("repo_connections", 6, [
        ("id", "TEXT NOT NULL", 6),
        ("owner", "TEXT NOT NULL", 6),
        ("name", "TEXT NOT NULL", 6),
        ("default_branch", "TEXT NOT NULL DEFAULT 'main'", 6),
        ("tracked_branch", "TEXT NULL", 13),
        ("project_id", "TEXT NULL", 6),
        ("status", "TEXT NOT NULL DEFAULT 'connected'", 6),
        ("token_expires_at", "INTEGER NULL", 6),
        ("last_synced_sha", "TEXT NULL", 6),
        ("last_synced_at", "INTEGER NULL", 6),
        ("created_at", "INTEGER NOT NULL", 6),
        ("updated_at", "INTEGER NOT NULL", 6),
    ], lambda v: ["PRIMARY KEY (id)", "UNIQUE (owner, name)"]),
    ("commit_links", 6, [
        ("id", "TEXT NOT NULL", 6),
        ("repo_connection_id", "TEXT NOT NULL REFERENCES repo_connections (id) ON DELETE CASCADE", 6),
        ("task_id", "TEXT NOT NULL REFERENCES tasks (id) ON DELETE CASCADE", 6),
        ("sha", "TEXT NOT NULL", 6),
        ("task_key", "TEXT NOT NULL", 6),
        ("branch", "TEXT NULL", 13),
        ("action", "TEXT NOT NULL", 6),
        ("source", "TEXT NOT NULL", 6),
        ("message", "TEXT NOT NULL", 6),
        ("author_name", "TEXT NULL", 6),
        ("url", "TEXT NULL", 6),
        ("authored_at", "INTEGER NOT NULL", 6),
        ("created_at", "INTEGER NOT NULL", 6),
    ], lambda v: ["PRIMARY KEY (id)", "UNIQUE (repo_connection_id, sha, task_id)"]),
    ("versions", 8, [
        ("id", "TEXT NOT NULL", 8),
        ("project_id", "TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE", 8),
        ("name", "TEXT NOT NULL", 8),
        ("build_number", "INTEGER NULL", 14),
        ("notes", "TEXT NULL", 8),
        ("status", "TEXT NOT NULL DEFAULT 'planned'", 8),
        ("target_date", "INTEGER NULL", 8),
        ("released_at", "INTEGER NULL", 8),
        ("release_url", "TEXT NULL", 8),
        ("sort_order", "INTEGER NOT NULL DEFAULT 0", 8),
        ("created_at", "INTEGER NOT NULL", 8),
        ("updated_at", "INTEGER NOT NULL", 8),
    ], lambda v: ["PRIMARY KEY (id)",
                  "UNIQUE (project_id, name, build_number)" if v >= 16 else "UNIQUE (project_id, name)"]),
    ("release_notes", 8, [
        ("id", "TEXT NOT NULL", 8),
        ("version_id", "TEXT NOT NULL REFERENCES versions (id) ON DELETE CASCADE", 8),
        ("scope_phase_id", "TEXT NULL REFERENCES scope_phases (id) ON DELETE SET NULL", 8),
        ("kind", "TEXT NOT NULL DEFAULT 'feature'", 8),
        ("summary", "TEXT NOT NULL", 8),
        ("task_key", "TEXT NULL", 8),
        ("is_edited", "INTEGER NOT NULL DEFAULT 0 CHECK (is_edited IN (0, 1))", 8),
        ("sort_order", "INTEGER NOT NULL DEFAULT 0", 8),
        ("created_at", "INTEGER NOT NULL", 8),
        ("updated_at", "INTEGER NOT NULL", 8),
    ], lambda v: ["PRIMARY KEY (id)"]),
    ("task_attachments", 10, [
        ("id", "TEXT NOT NULL", 10),
        ("task_id", "TEXT NOT NULL REFERENCES tasks (id) ON DELETE CASCADE", 10),
        ("file_name", "TEXT NOT NULL", 10),
        ("relative_path", "TEXT NOT NULL", 10),
        ("size_bytes", "INTEGER NOT NULL", 10),
        ("created_at", "INTEGER NOT NULL", 10),
    ], lambda v: ["PRIMARY KEY (id)"]),
    ("project_tag_catalog", 11, [
        ("id", "TEXT NOT NULL", 11),
        ("name", "TEXT NOT NULL", 11),
        ("color_value", "INTEGER NOT NULL", 11),
        ("sort_order", "INTEGER NOT NULL DEFAULT 0", 11),
        ("created_at", "INTEGER NOT NULL", 11),
    ], lambda v: ["PRIMARY KEY (id)", "UNIQUE (name)"]),
    ("sync_registry", 7, [
        ("kind", "TEXT NOT NULL", 7),
        ("client_id", "TEXT NOT NULL", 7),
        ("project_id", "TEXT NULL", 18),
        ("rev", "INTEGER NOT NULL DEFAULT 1", 7),
        ("local_updated_at", "INTEGER NOT NULL", 7),
        ("deleted_at", "INTEGER NULL", 7),
        ("synced_rev", "INTEGER NOT NULL DEFAULT 0", 7),
    ], lambda v: ["PRIMARY KEY (kind, client_id)"]),
    ("sync_state", 7, [
        ("id", "INTEGER NOT NULL DEFAULT 1", 7),
        ("owner_id", "TEXT NULL", 7),
        ("cursor_updated_at", "TEXT NULL", 7),
        ("cursor_id", "TEXT NULL", 7),
        ("last_synced_at", "INTEGER NULL", 7),
        ("claimed_at", "INTEGER NULL", 7),
    ], lambda v: ["PRIMARY KEY (id)"]),
]

INDEXES = [
    ("tasks", "CREATE INDEX tasks_project_idx ON tasks (project_id)"),
    ("tasks", "CREATE INDEX tasks_path_idx ON tasks (path)"),
    ("checklist_items", "CREATE INDEX checklist_task_idx ON checklist_items (task_id)"),
    ("time_blocks", "CREATE INDEX time_blocks_project_idx ON time_blocks (project_id)"),
    ("work_sessions", "CREATE INDEX work_sessions_project_idx ON work_sessions (project_id)"),
    ("work_sessions", "CREATE INDEX work_sessions_started_idx ON work_sessions (started_at)"),
    ("commit_links", "CREATE INDEX commit_links_task_idx ON commit_links (task_id)"),
    ("commit_links", "CREATE INDEX commit_links_repo_idx ON commit_links (repo_connection_id)"),
    ("project_scopes", "CREATE INDEX project_scopes_project_idx ON project_scopes (project_id)"),
    ("scope_phases", "CREATE INDEX scope_phases_scope_idx ON scope_phases (scope_id)"),
    ("versions", "CREATE INDEX versions_project_idx ON versions (project_id)"),
    ("release_notes", "CREATE INDEX release_notes_version_idx ON release_notes (version_id)"),
]

VIA_TASKS = "(SELECT project_id FROM tasks WHERE tasks.id = {row}.task_id)"

# Synced tables of the older programs: table, kind, key expression, project expression, the
# version from which the program had triggers on it. Up to version 19 time blocks and work
# sessions were filed under their project; the catalog got its triggers with version 12.
SYNCED = [
    ("projects", "project", ["id"], lambda v: "{row}.id", 7),
    ("project_tags", "projectTag", ["project_id", "name"], lambda v: "{row}.project_id", 7),
    ("project_tag_catalog", "projectTagCatalog", ["id"], lambda v: "NULL", 12),
    ("tasks", "task", ["id"], lambda v: "{row}.project_id", 7),
    ("checklist_items", "checklistItem", ["id"], lambda v: VIA_TASKS, 7),
    ("labels", "label", ["id"], lambda v: "{row}.project_id", 7),
    ("task_labels", "taskLabel", ["task_id", "label_id"], lambda v: VIA_TASKS, 7),
    ("time_blocks", "timeBlock", ["id"], lambda v: "{row}.project_id" if v < 20 else "NULL", 7),
    ("work_sessions", "workSession", ["id"], lambda v: "{row}.project_id" if v < 20 else "NULL", 7),
    ("repo_connections", "repoConnection", ["id"], lambda v: "{row}.project_id", 7),
    ("commit_links", "commitLink", ["id"], lambda v: VIA_TASKS, 7),
    ("project_scopes", "projectScope", ["id"], lambda v: "{row}.project_id", 8),
    ("scope_phases", "scopePhase", ["id"],
     lambda v: "(SELECT project_id FROM project_scopes WHERE project_scopes.id = {row}.scope_id)", 8),
    ("versions", "version", ["id"], lambda v: "{row}.project_id", 8),
    ("release_notes", "releaseNote", ["id"],
     lambda v: "(SELECT project_id FROM versions WHERE versions.id = {row}.version_id)", 8),
]

T1 = "0F-3A7B2C-0001"
T2 = "x"
T3 = "b7e1c2d4-5a6b-4c7d-8e9f-000000000003"
T4 = "9D2E-0004"
T5 = "ab"
T6 = "C0FFEE-0006"


def standard_rows(version):
    """Rows in today's column names; columns a version lacks are left out when writing."""
    renamed = version >= 4
    rows = {
        "projects": [
            dict(id="p1", key="ALP", name="Alpha", description="First", color_value=4287323382, status="active",
                 target_date=1_760_000_000, next_task_number=4, sort_order=0, created_at=1_600_000_000,
                 updated_at=1_600_000_100),
            dict(id="p2", key="BET", name="Beta", description=None, color_value=4279302529, status="paused",
                 target_date=None, next_task_number=3, sort_order=1, created_at=1_600_000_200,
                 updated_at=1_600_000_300),
            dict(id="p3", key="GAM", name="Gamma ✓", description="Ümlaut — and “quotes”", color_value=0,
                 status="active", target_date=None, next_task_number=2, sort_order=2, created_at=1_600_000_400,
                 updated_at=1_600_000_400),
        ],
        "tasks": [
            dict(id=T1, project_id="p1", number=1, title="Root task", notes="Some notes", status="in_progress",
                 priority="high", parent_id=None, scope_phase_id="ph1", path="/", depth=0, sort_order=0,
                 due_date=1_700_100_000, remind_at=1_700_090_000, estimate_minutes=90, completed_at=None,
                 completed_by_name=None, created_at=1_600_001_000, updated_at=1_600_001_100),
            dict(id=T2, project_id="p1", number=2, title="Short id", notes=None, status="todo", priority="none",
                 parent_id=None, scope_phase_id=None, path="/", depth=0, sort_order=1, due_date=None, remind_at=None,
                 estimate_minutes=None, completed_at=None, completed_by_name=None, created_at=1_600_001_200,
                 updated_at=1_600_001_200),
            dict(id=T3, project_id="p1", number=3, title="Child task", notes=None, status="done", priority="low",
                 parent_id=T1, scope_phase_id=None, path="/" + T1 + "/", depth=1, sort_order=0, due_date=None,
                 remind_at=None, estimate_minutes=15, completed_at=1_600_002_000, completed_by_name="Ada",
                 created_at=1_600_001_300, updated_at=1_600_002_000),
            dict(id=T4, project_id="p2", number=1, title="Beta one", notes=None, status="todo", priority="medium",
                 parent_id=None, scope_phase_id=None, path="/", depth=0, sort_order=0, due_date=None, remind_at=None,
                 estimate_minutes=None, completed_at=None, completed_by_name=None, created_at=1_600_003_000,
                 updated_at=1_600_003_000),
            dict(id=T6, project_id="p2", number=2, title="Beta two", notes="", status="todo", priority="urgent",
                 parent_id=None, scope_phase_id=None, path="/", depth=0, sort_order=1, due_date=None, remind_at=None,
                 estimate_minutes=None, completed_at=None, completed_by_name=None, created_at=1_600_003_100,
                 updated_at=1_600_003_100),
            dict(id=T5, project_id="p3", number=1, title="Gamma one", notes=None, status="todo", priority="none",
                 parent_id=None, scope_phase_id=None, path="/", depth=0, sort_order=0, due_date=None, remind_at=None,
                 estimate_minutes=None, completed_at=None, completed_by_name=None, created_at=1_600_004_000,
                 updated_at=1_600_004_000),
        ],
        "checklist_items": [
            dict(id="c1", task_id=T1, title="Check one", is_done=0, sort_order=0, created_at=1_600_005_000),
            dict(id="c2", task_id=T4, title="Check two", is_done=1, sort_order=1, created_at=1_600_005_100),
        ],
        "time_blocks": [
            dict(id="tb1", project_id="p1", title="Deep work", start_minute=540, end_minute=660, weekday_mask=31,
                 starts_on=1_600_000_000, ends_on=None, reminder_offsets="10,0", created_at=1_600_006_000,
                 updated_at=1_600_006_000),
            dict(id="tb2", project_id="p2", title=None, start_minute=780, end_minute=840, weekday_mask=64,
                 starts_on=1_600_000_000, ends_on=1_700_000_000, reminder_offsets="", created_at=1_600_006_100,
                 updated_at=1_600_006_200),
        ],
        "work_sessions": [
            dict(id="ws1", project_id="p1", task_id=T1, started_at=1_600_007_000, ended_at=1_600_008_000),
            dict(id="ws2", project_id="p2", task_id=None, started_at=1_600_009_000, ended_at=None),
        ],
        "project_tags": [
            dict(project_id="p1", name="frontend"),
            dict(project_id="p1", name="ops/infra"),
            dict(project_id="p2", name="frontend"),
            dict(project_id="p3", name="solo"),
        ],
        "repo_connections": [
            dict(id="r1", owner="acme", name="app", default_branch="main", tracked_branch="develop", project_id="p1",
                 status="connected", token_expires_at=1_700_500_000, last_synced_sha="abc123",
                 last_synced_at=1_600_010_000, created_at=1_600_010_000, updated_at=1_600_010_100),
            dict(id="r2", owner="acme", name="lib", default_branch="trunk", tracked_branch=None, project_id=None,
                 status="disconnected", token_expires_at=None, last_synced_sha=None, last_synced_at=None,
                 created_at=1_600_010_200, updated_at=1_600_010_200),
        ],
        "commit_links": [
            dict(id="cl1", repo_connection_id="r1", task_id=T1, sha="abc123", task_key="ALP-1-0f3",
                 branch="develop", action="closes", source="push", message="Fix ALP-1", author_name="Ada",
                 url="https://example.invalid/c/abc123", authored_at=1_600_011_000, created_at=1_600_011_100),
        ],
        "project_scopes": [
            dict(id="s1", project_id="p1", name="Launch", description=None, status="active",
                 default_version_id="v1", sort_order=0, created_at=1_600_012_000, updated_at=1_600_012_000),
        ],
        "scope_phases": [
            dict(id="ph1", scope_id="s1", name="Build", goal="Ship it", status="active", deadline=None,
                 finished_at=None, version_id="v1", sort_order=0, created_at=1_600_012_100,
                 updated_at=1_600_012_100),
        ],
        "versions": [
            dict(id="v1", project_id="p1", name="1.0", build_number=10, notes="First", status="released",
                 target_date=1_650_000_000, released_at=1_650_000_100, release_url="https://example.invalid/1.0",
                 sort_order=0, created_at=1_600_013_000, updated_at=1_650_000_100),
            dict(id="v2", project_id="p1", name="1.1", build_number=None, notes=None, status="planned",
                 target_date=None, released_at=None, release_url=None, sort_order=1, created_at=1_600_013_100,
                 updated_at=1_600_013_100),
        ],
        "release_notes": [
            dict(id="rn1", version_id="v1", scope_phase_id="ph1", kind="fix", summary="Fixed the thing",
                 task_key="ALP-1", is_edited=1, sort_order=0, created_at=1_600_014_000, updated_at=1_600_014_000),
        ],
        "task_attachments": [
            dict(id="a1", task_id=T1, file_name="notes.txt", relative_path="attachments/" + T1 + "/notes.txt",
                 size_bytes=42, created_at=1_600_015_000),
        ],
        "project_tag_catalog": [
            dict(id="business", name="business", color_value=4287323382, sort_order=0, created_at=1_600_016_000),
            dict(id="solo", name="solo", color_value=4279302529, sort_order=1, created_at=1_600_016_000),
            dict(id="office", name="office", color_value=4280673259, sort_order=2, created_at=1_600_016_000),
            dict(id="frontend", name="frontend", color_value=0, sort_order=0, created_at=1_600_016_100),
            dict(id="ops/infra", name="ops/infra", color_value=0, sort_order=0, created_at=1_600_016_100),
        ],
        "sync_state": [
            dict(id=1, owner_id="u1", cursor_updated_at="2024-01-02T03:04:05.000Z", cursor_id="rec-9",
                 last_synced_at=1_700_000_500, claimed_at=1_690_000_000),
        ],
    }
    # Task tags: before version 4 the three early names; from version 4 on, what that version's
    # rename made of them. p2 already had "bug", so its "office" tag went away.
    if renamed:
        labels = [("l1", "p1", "bug"), ("l2", "p1", "feature"), ("l3", "p1", "story"), ("l4", "p1", "urgent"),
                  ("l6", "p2", "bug"), ("l7", "p2", "story"), ("l8", "p3", "design")]
        links = [(T1, "l1"), (T2, "l2"), (T3, "l3"), (T1, "l4"), (T4, "l6"), (T6, "l6"), (T6, "l7")]
    else:
        labels = [("l1", "p1", "office"), ("l2", "p1", "business"), ("l3", "p1", "solo"), ("l4", "p1", "urgent"),
                  ("l5", "p2", "office"), ("l6", "p2", "bug"), ("l7", "p2", "solo"), ("l8", "p3", "design")]
        links = [(T1, "l1"), (T2, "l2"), (T3, "l3"), (T1, "l4"), (T4, "l5"), (T6, "l5"), (T6, "l6"), (T6, "l7")]
    rows["labels"] = [dict(id=i, project_id=p, name=n, color_value=4278190080 + k, sort_order=k,
                           created_at=1_600_017_000 + k) for k, (i, p, n) in enumerate(labels)]
    rows["task_labels"] = [dict(task_id=t, label_id=l) for t, l in links]
    for task in rows["tasks"]:
        task["key_suffix"] = key_suffix(task["id"])
    return rows


# The assignments that the rename of version 4 left behind, pointing at the deleted tag l5.
DANGLING_LINKS = [(T4, "l5"), (T6, "l5")]


def key_suffix(task_id):
    return (task_id.replace("-", "").lower() + "000")[:3]


def columns_at(columns, version):
    return [(name, definition) for name, definition, since in columns if since <= version]


def qualified(keys, alias):
    return " || '/' || ".join("%s.%s" % (alias, k) for k in keys)


def old_triggers(version, tables):
    """The sync triggers as the program of that version wrote them."""
    with_project = version >= 18
    out = []
    for table, kind, keys, project, since in SYNCED:
        if table not in tables or version < since:
            continue
        for event, alias, deleted in (("insert", "NEW", "NULL"), ("update", "NEW", "NULL"),
                                      ("delete", "OLD", "strftime('%s','now')")):
            cols = "kind, client_id, %srev, local_updated_at, deleted_at, synced_rev" % (
                "project_id, " if with_project else "")
            proj = project(version).replace("{row}", alias)
            values = "'%s', %s, %s1, strftime('%%s','now'), %s, 0" % (
                kind, qualified(keys, alias), (proj + ", ") if with_project else "", deleted)
            on_conflict = "rev = rev + 1, local_updated_at = excluded.local_updated_at, deleted_at = %s" % (
                "excluded.deleted_at")
            if with_project and event != "delete":
                on_conflict = "project_id = excluded.project_id, " + on_conflict
            out.append("CREATE TRIGGER sync_%s_%s AFTER %s ON %s BEGIN\n"
                       "  INSERT INTO sync_registry (%s) VALUES (%s)\n"
                       "  ON CONFLICT(kind, client_id) DO UPDATE SET %s;\nEND"
                       % (table, event, event.upper(), table, cols, values, on_conflict))
    return out


def insert(db, table, row, existing_columns):
    names = [c for c in row if c in existing_columns]
    db.execute("INSERT INTO %s (%s) VALUES (%s)" % (table, ", ".join(names), ", ".join("?" * len(names))),
               [row[c] for c in names])


def build(version, path, extra_columns=()):
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path, isolation_level=None)
    # Small pages keep the committed files small.
    db.execute("PRAGMA page_size = 1024")
    db.execute("PRAGMA foreign_keys = ON")
    db.execute("BEGIN")
    present = {}
    for table, since, columns, constraints in TABLES:
        if since > version:
            continue
        cols = columns_at(columns, version)
        for name, definition, col_since in columns:
            if (table, name) in extra_columns and col_since > version:
                cols.append((name, definition))
        present[table] = {name for name, _ in cols}
        db.execute("CREATE TABLE %s (\n  %s\n)" % (
            table, ",\n  ".join(["%s %s" % c for c in cols] + constraints(version))))
    for table, statement in INDEXES:
        if table in present:
            db.execute(statement)
    if version >= 7:
        for statement in old_triggers(version, present):
            db.execute(statement)
    rows = standard_rows(version)
    for table, _, _, _ in TABLES:
        if table in present:
            for row in rows.get(table, []):
                insert(db, table, row, present[table])
    db.execute("COMMIT")
    # The rest is what an older program left behind; it needs foreign keys off.
    db.execute("PRAGMA foreign_keys = OFF")
    db.execute("BEGIN")
    if version >= 4:
        # The assignments that the rename of version 4 left on the deleted tag; the triggers of
        # that time filed them too.
        for task_id, label_id in DANGLING_LINKS:
            db.execute("INSERT INTO task_labels (task_id, label_id) VALUES (?, ?)", (task_id, label_id))
    if version >= 7:
        # A deleted checklist item leaves its tombstone; some records were pushed already.
        db.execute("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES ('c9', ?, 'Gone', 1)", (T2,))
        db.execute("UPDATE checklist_items SET title = 'Gone soon' WHERE id = 'c9'")
        db.execute("DELETE FROM checklist_items WHERE id = 'c9'")
        db.execute("UPDATE sync_registry SET local_updated_at = ? + rowid, "
                   "deleted_at = CASE WHEN deleted_at IS NULL THEN NULL ELSE ? + rowid END", (FILED_AT, FILED_AT))
        db.execute("UPDATE sync_registry SET synced_rev = rev "
                   "WHERE kind IN ('project', 'task', 'timeBlock', 'workSession', 'checklistItem')")
    db.execute("PRAGMA user_version = %d" % version)
    db.execute("COMMIT")
    # The dangling assignments are the only broken references, and they are meant.
    problems = db.execute("PRAGMA foreign_key_check").fetchall()
    expected = [("task_labels",) for _ in DANGLING_LINKS] if version >= 4 else []
    assert [p[:1] for p in problems] == expected, problems
    assert db.execute("PRAGMA integrity_check").fetchone() == ("ok",)
    db.execute("VACUUM")
    db.close()


def main():
    os.makedirs(OUT, exist_ok=True)
    for version in range(1, 21):
        build(version, os.path.join(OUT, "v%02d.sqlite" % version))
    # A version-12 file whose repo_connections already has tracked_branch.
    build(12, os.path.join(OUT, "v12-tracked-branch.sqlite"), extra_columns={("repo_connections", "tracked_branch")})


if __name__ == "__main__":
    main()

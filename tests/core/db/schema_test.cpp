#include "db_fixture.h"

#include <QRegularExpression>

namespace tovrin::db::test {
namespace {

// The designed schema, written out per table: columns as "name TYPE [nn] [=default] [pkN]",
// references as "column>table.column ACTION", unique keys as comma-separated columns.
struct ExpectedTable {
    const char *name;
    // Compared as a list, so the order must be that of the columns in the table. A key column
    // carries its place in the primary key: "name TEXT nn pk2" is the second part of a composite
    // key.
    std::vector<const char *> columns;
    // Order is free here, as both sides are sorted before the comparison. A column that holds
    // another table's id without a declared foreign key, such as work_sessions.task_id, has no
    // entry.
    std::vector<const char *> references;
    // Lists UNIQUE constraints; the primary key is described by pkN in the columns instead. The
    // column order inside a key counts: "project_id,name" does not match "name,project_id".
    std::vector<const char *> uniqueKeys;
};

const char *const kCascade = "CASCADE";

// The position of a table is part of the expectation, since entry t is compared with
// allTableSchemas()[t]. Tables stand after the ones they reference, apart from the reference of
// tasks to itself.
const std::vector<ExpectedTable> &expectedTables() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<ExpectedTable> tables = {
        {"projects",
         {"id TEXT nn pk1", "key TEXT nn", "name TEXT nn", "description TEXT", "color_value INTEGER nn", "status TEXT nn",
          "target_date INTEGER", "next_task_number INTEGER nn =1", "sort_order INTEGER nn =0", "created_at INTEGER nn",
          "updated_at INTEGER nn"},
         {},
         {"key"}},
        {"project_tags", {"project_id TEXT nn pk1", "name TEXT nn pk2"}, {"project_id>projects.id CASCADE"}, {}},
        {"project_scopes",
         {"id TEXT nn pk1", "project_id TEXT nn", "name TEXT nn", "description TEXT", "status TEXT nn ='planned'",
          "default_version_id TEXT", "sort_order INTEGER nn =0", "created_at INTEGER nn", "updated_at INTEGER nn"},
         {"project_id>projects.id CASCADE"},
         {}},
        {"scope_phases",
         {"id TEXT nn pk1", "scope_id TEXT nn", "name TEXT nn", "goal TEXT", "status TEXT nn ='planned'",
          "deadline INTEGER", "finished_at INTEGER", "version_id TEXT", "sort_order INTEGER nn =0",
          "created_at INTEGER nn", "updated_at INTEGER nn"},
         {"scope_id>project_scopes.id CASCADE"},
         {}},
        {"tasks",
         {"id TEXT nn pk1", "project_id TEXT nn", "number INTEGER nn", "key_suffix TEXT nn", "title TEXT nn", "notes TEXT",
          "status TEXT nn", "priority TEXT nn", "parent_id TEXT", "scope_phase_id TEXT", "path TEXT nn",
          "depth INTEGER nn =0", "sort_order INTEGER nn =0", "due_date INTEGER", "remind_at INTEGER",
          "estimate_minutes INTEGER", "completed_at INTEGER", "completed_by_name TEXT", "created_at INTEGER nn",
          "updated_at INTEGER nn"},
         {"project_id>projects.id CASCADE", "parent_id>tasks.id CASCADE", "scope_phase_id>scope_phases.id SET NULL"},
         {"project_id,number,key_suffix"}},
        {"checklist_items",
         {"id TEXT nn pk1", "task_id TEXT nn", "title TEXT nn", "is_done INTEGER nn =0", "sort_order INTEGER nn =0",
          "created_at INTEGER nn"},
         {"task_id>tasks.id CASCADE"},
         {}},
        {"labels",
         {"id TEXT nn pk1", "project_id TEXT nn", "name TEXT nn", "color_value INTEGER nn", "sort_order INTEGER nn =0",
          "created_at INTEGER nn"},
         {"project_id>projects.id CASCADE"},
         {"project_id,name"}},
        {"task_labels",
         {"task_id TEXT nn pk1", "label_id TEXT nn pk2"},
         {"task_id>tasks.id CASCADE", "label_id>labels.id CASCADE"},
         {}},
        {"time_blocks",
         {"id TEXT nn pk1", "project_id TEXT nn", "title TEXT", "start_minute INTEGER nn", "end_minute INTEGER nn",
          "weekday_mask INTEGER nn", "starts_on INTEGER nn", "ends_on INTEGER", "reminder_offsets TEXT nn ='10,0'",
          "created_at INTEGER nn", "updated_at INTEGER nn"},
         {"project_id>projects.id CASCADE"},
         {}},
        {"work_sessions",
         {"id TEXT nn pk1", "project_id TEXT nn", "task_id TEXT", "started_at INTEGER nn", "ended_at INTEGER"},
         {"project_id>projects.id CASCADE"},
         {}},
        {"repo_connections",
         {"id TEXT nn pk1", "owner TEXT nn", "name TEXT nn", "default_branch TEXT nn ='main'", "tracked_branch TEXT",
          "project_id TEXT", "status TEXT nn ='connected'", "token_expires_at INTEGER", "last_synced_sha TEXT",
          "last_synced_at INTEGER", "created_at INTEGER nn", "updated_at INTEGER nn"},
         {},
         {"owner,name"}},
        {"commit_links",
         {"id TEXT nn pk1", "repo_connection_id TEXT nn", "task_id TEXT nn", "sha TEXT nn", "task_key TEXT nn",
          "branch TEXT", "action TEXT nn", "source TEXT nn", "message TEXT nn", "author_name TEXT", "url TEXT",
          "authored_at INTEGER nn", "created_at INTEGER nn"},
         {"task_id>tasks.id CASCADE"},
         {"repo_connection_id,sha,task_id"}},
        {"versions",
         {"id TEXT nn pk1", "project_id TEXT nn", "name TEXT nn", "build_number INTEGER", "notes TEXT",
          "status TEXT nn ='planned'", "target_date INTEGER", "released_at INTEGER", "release_url TEXT",
          "sort_order INTEGER nn =0", "created_at INTEGER nn", "updated_at INTEGER nn"},
         {"project_id>projects.id CASCADE"},
         {"project_id,name,build_number"}},
        {"release_notes",
         {"id TEXT nn pk1", "version_id TEXT nn", "scope_phase_id TEXT", "kind TEXT nn ='feature'", "summary TEXT nn",
          "task_key TEXT", "is_edited INTEGER nn =0", "sort_order INTEGER nn =0", "created_at INTEGER nn",
          "updated_at INTEGER nn"},
         {"version_id>versions.id CASCADE", "scope_phase_id>scope_phases.id SET NULL"},
         {}},
        {"task_attachments",
         {"id TEXT nn pk1", "task_id TEXT nn", "file_name TEXT nn", "relative_path TEXT nn", "size_bytes INTEGER nn",
          "created_at INTEGER nn"},
         {"task_id>tasks.id CASCADE"},
         {}},
        {"project_tag_catalog",
         {"id TEXT nn pk1", "name TEXT nn", "color_value INTEGER nn", "sort_order INTEGER nn =0",
          "created_at INTEGER nn"},
         {},
         {"name"}},
        {"sync_registry",
         {"kind TEXT nn pk1", "client_id TEXT nn pk2", "project_id TEXT", "rev INTEGER nn =1",
          "local_updated_at INTEGER nn", "deleted_at INTEGER", "synced_rev INTEGER nn =0", "account_values TEXT",
          "base_values TEXT", "refused_turn INTEGER", "pulled_rev INTEGER"},
         {},
         {}},
        {"sync_state",
         {"id INTEGER nn =1 pk1", "owner_id TEXT", "cursor_updated_at TEXT", "cursor_id TEXT", "last_synced_at INTEGER",
          "claimed_at INTEGER"},
         {},
         {}},
        {"sync_held",
         {"kind TEXT nn pk1", "client_id TEXT nn pk2", "direction TEXT nn pk3", "status TEXT nn", "reason TEXT nn",
          "rev INTEGER nn =0", "record TEXT", "noted_at INTEGER nn",
          "base TEXT", "account_id TEXT", "restored INTEGER nn =0", "taken_with TEXT"},
         {},
         {}},
    };
    return tables;
}

// Writes one table_info row in the notation of the expected list. Name id, type TEXT, notnull 1,
// no default and pk 1 give "id TEXT nn pk1". The parts must keep this order because whole strings
// are compared.
QString describeColumn(const Row &r) {
    QString s = std::get<QString>(r.value(u"name")) + u' ' + std::get<QString>(r.value(u"type"));
    if (std::get<qint64>(r.value(u"notnull")))
        s += QStringLiteral(" nn");
    // SQLite reports a default as its SQL text, so a string default keeps its quotes: "status TEXT
    // nn ='planned'". The null test has to come first, because std::get throws when the value
    // holds no QString.
    if (!isNull(r.value(u"dflt_value")))
        s += QStringLiteral(" =") + std::get<QString>(r.value(u"dflt_value"));
    // SQLite gives 0 for a column outside the primary key and counts the key's columns from 1, so
    // zero adds nothing.
    if (const qint64 pk = std::get<qint64>(r.value(u"pk")))
        s += QStringLiteral(" pk") + QString::number(pk);
    return s;
}

QList<Row> pragmaRows(Connection &db, const QString &sql) {
    Statement statement(db.handle(), sql);
    QList<Row> rows;
    while (statement.step())
        rows.append(Row::fromStatement(statement));
    return rows;
}

QStringList toStrings(const std::vector<const char *> &items) {
    QStringList out;
    for (const char *i : items)
        out.append(QString::fromUtf8(i));
    return out;
}

class SchemaTest : public DbFixture {};

TEST_F(SchemaTest, AllNineteenTablesHaveTheDesignedColumnsKeysAndReferences) {
    const auto &expected = expectedTables();
    // Must stop the test on a mismatch: the loop uses one index for both lists and would run past
    // the end of the shorter one.
    ASSERT_EQ(allTableSchemas().size(), qsizetype(expected.size()));
    int columnTotal = 0;
    for (size_t t = 0; t < expected.size(); ++t) {
        const ExpectedTable &table = expected[t];
        const QString name = QString::fromUtf8(table.name);
        SCOPED_TRACE(table.name);
        EXPECT_EQ(allTableSchemas()[qsizetype(t)]->sqlName(), name) << "creation order";

        QStringList columns;
        for (const Row &r : pragmaRows(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(name)))
            columns.append(describeColumn(r));
        EXPECT_EQ(columns, toStrings(table.columns));
        columnTotal += int(columns.size());

        QStringList references;
        for (const Row &r : pragmaRows(db, QStringLiteral("PRAGMA foreign_key_list(\"%1\")").arg(name)))
            references.append(std::get<QString>(r.value(u"from")) + u'>' + std::get<QString>(r.value(u"table")) + u'.' +
                              std::get<QString>(r.value(u"to")) + u' ' + std::get<QString>(r.value(u"on_delete")));
        // The order in which SQLite lists foreign keys says nothing about the design, so both
        // sides are sorted.
        references.sort();
        QStringList expectedReferences = toStrings(table.references);
        expectedReferences.sort();
        EXPECT_EQ(references, expectedReferences);

        QStringList uniqueKeys;
        for (const Row &r : pragmaRows(db, QStringLiteral("PRAGMA index_list(\"%1\")").arg(name))) {
            // Origin "u" marks an index that SQLite made for a UNIQUE constraint. Indexes behind a
            // primary key ("pk") or from CREATE INDEX ("c") are passed over.
            if (std::get<QString>(r.value(u"origin")) != u"u")
                continue;
            EXPECT_EQ(std::get<qint64>(r.value(u"unique")), 1);
            QStringList keyColumns;
            const QString index = std::get<QString>(r.value(u"name"));
            for (const Row &c : pragmaRows(db, QStringLiteral("PRAGMA index_info(\"%1\")").arg(index)))
                keyColumns.append(std::get<QString>(c.value(u"name")));
            uniqueKeys.append(keyColumns.join(u','));
        }
        // Not sorted, unlike the references. That works because no table in the list has more than
        // one unique key; a second one would make the result depend on SQLite's index order.
        EXPECT_EQ(uniqueKeys, toStrings(table.uniqueKeys));
    }
    // The sum over all tables, starting 11 for projects, 2 for project_tags, 9 for project_scopes.
    // It must be raised with each column added, even when the table class and the expected list
    // already agree.
    EXPECT_EQ(columnTotal, 170);
}

TEST_F(SchemaTest, CreationStatementsAreRenderedAsDesigned) {
    // The text is compared character by character. Primary and unique keys are rendered after the
    // columns, and a nullable column is spelled out as NULL.
    EXPECT_EQ(ProjectsTable().createTableSql(),
              QStringLiteral(
                  "CREATE TABLE IF NOT EXISTS \"projects\" (\"id\" TEXT NOT NULL, \"key\" TEXT NOT NULL, \"name\" TEXT NOT "
                  "NULL, \"description\" TEXT NULL, \"color_value\" INTEGER NOT NULL, \"status\" TEXT NOT NULL, "
                  "\"target_date\" INTEGER NULL, \"next_task_number\" INTEGER NOT NULL DEFAULT 1, \"sort_order\" "
                  "INTEGER NOT NULL DEFAULT 0, \"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NOT NULL, "
                  "PRIMARY KEY (\"id\"), UNIQUE (\"key\"));"));

    const TableSchema &tasks = TasksTable::schema();
    // With a reference, a nullable column is rendered without the word NULL, unlike "description"
    // above; the NOT NULL of a required one is kept, as project_id shows.
    EXPECT_EQ(tasks.columnDefinition(tasks.indexOf(u"parent_id")),
              QStringLiteral("\"parent_id\" TEXT REFERENCES tasks (id) ON DELETE CASCADE"));
    EXPECT_EQ(tasks.columnDefinition(tasks.indexOf(u"project_id")),
              QStringLiteral("\"project_id\" TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE"));
    const TableSchema &checklist = ChecklistItemsTable::schema();
    // A yes/no column is stored as INTEGER, and the CHECK limits it to 0 and 1.
    EXPECT_EQ(checklist.columnDefinition(checklist.indexOf(u"is_done")),
              QStringLiteral("\"is_done\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_done\" IN (0, 1))"));
    const TableSchema &blocks = TimeBlocksTable::schema();
    EXPECT_EQ(blocks.columnDefinition(blocks.indexOf(u"reminder_offsets")),
              QStringLiteral("\"reminder_offsets\" TEXT NOT NULL DEFAULT '10,0'"));
    // Both columns of the composite key stand in one table-level clause, in the order pk1, pk2 of
    // the expected list.
    EXPECT_TRUE(TaskLabelsTable().createTableSql().endsWith(u", PRIMARY KEY (\"task_id\", \"label_id\"));"));

    // An upgrade adds a column with the same definition; an alias copy creates under its name.
    EXPECT_EQ(RepoConnectionsTable().addColumnSql(RepoConnectionsTable::trackedBranch()),
              QStringLiteral("ALTER TABLE \"repo_connections\" ADD COLUMN \"tracked_branch\" TEXT NULL;"));
    EXPECT_TRUE(TasksTable().createAlias(QStringLiteral("tmp_for_copy_tasks"))
                    .createTableSql()
                    .startsWith(u"CREATE TABLE IF NOT EXISTS \"tmp_for_copy_tasks\" (\"id\" TEXT NOT NULL,"));
}

TEST_F(SchemaTest, ColumnNameSetsAndFieldNamesFollowTheColumns) {
    // Lower-case words joined by single underscores; a digit, a capital or a doubled underscore
    // fails.
    static const QRegularExpression snake(QStringLiteral("^[a-z]+(_[a-z]+)*$"));
    for (const TableSchema *schema : allTableSchemas()) {
        SCOPED_TRACE(schema->sqlName().toStdString());
        const QStringList names = schema->columnSqlNames();
        EXPECT_EQ(schema->columnNames(), QSet<QString>(names.begin(), names.end()));
        for (qsizetype i = 0; i < schema->columnCount(); ++i) {
            const QString sql = schema->columnSqlName(i);
            EXPECT_TRUE(snake.match(sql).hasMatch()) << sql.toStdString();
            // Derives the field name from the SQL name: an underscore is dropped and raises the
            // next letter, so "key_suffix" becomes "keySuffix".
            QString camel;
            bool upper = false;
            for (QChar c : sql) {
                if (c == u'_') {
                    upper = true;
                    continue;
                }
                camel += upper ? c.toUpper() : c;
                upper = false;
            }
            EXPECT_EQ(schema->columnFieldName(i), camel);
        }
    }
    EXPECT_TRUE(TasksTable().columnNames().contains(QStringLiteral("key_suffix")));
    // The set answers only to exact column names, so text that merely begins with one is not
    // found.
    EXPECT_FALSE(TasksTable().columnNames().contains(QStringLiteral("id; DROP TABLE tasks")));
    EXPECT_EQ(TasksTable::keySuffix().fieldName, std::string_view("keySuffix"));
    EXPECT_EQ(WorkSessionsTable::endedAt().sqlName, std::string_view("ended_at"));
}

TEST_F(SchemaTest, CreatingAgainChangesNothing) {
    // The row is there so that a table dropped and made anew would show as a count of 0. IF NOT
    // EXISTS in the statements turns the second creation into a no-op.
    addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
    for (const TableSchema *schema : allTableSchemas())
        db.exec(schema->createTableSql(schema->sqlName()));
    EXPECT_EQ(count(QStringLiteral("projects")), 1);
}

} // namespace
} // namespace tovrin::db::test

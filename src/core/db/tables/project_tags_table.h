#pragma once

#include "core/db/table.h"

// project_tags: one catalog tag carried by one project, named by the tag's name (no reference to the catalog).
// Columns in column order: field, SQL name, type, nullability, default, constraint, length bounds.
#define TOVRIN_PROJECT_TAGS_COLUMNS(C) \
    C(projectId,  "project_id",  Text,  NotNull,  noDefault(),  constraint("REFERENCES projects (id) ON DELETE CASCADE"),  noBounds()) \
    C(name,       "name",        Text,  NotNull,  noDefault(),  noConstraint(),                                            lengthBetween(1, 40))

namespace tovrin::db {

struct ProjectTagRecord;
struct ProjectTagsCompanion;

struct ProjectTags {
    using Record = ProjectTagRecord;
    using Companion = ProjectTagsCompanion;
    static constexpr const char *kSqlName = "project_tags";
    static constexpr const char *kRecordName = "ProjectTagRecord";
    static constexpr const char *kCompanionName = "ProjectTagsCompanion";
    static constexpr const char *kPrimaryKey = "project_id,name";
    static constexpr const char *kUniqueKeys = "";
    TOVRIN_TABLE_COLUMNS(TOVRIN_PROJECT_TAGS_COLUMNS)
};

TOVRIN_TABLE_RECORD(ProjectTags, ProjectTagRecord, TOVRIN_PROJECT_TAGS_COLUMNS)
TOVRIN_TABLE_COMPANION(ProjectTags, ProjectTagsCompanion, TOVRIN_PROJECT_TAGS_COLUMNS,
    // Insert form: the columns required on insert as values; the optional ones stay absent unless given.
    static ProjectTagsCompanion insert(QString projectId,
                                       QString name) {
        return {.projectId = std::move(projectId),
                .name = std::move(name)};
    })

using ProjectTagsTable = TableDescription<ProjectTags>;

} // namespace tovrin::db

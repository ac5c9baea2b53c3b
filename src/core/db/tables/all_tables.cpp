#include "core/db/tables/all_tables.h"

namespace tovrin::db {

const QList<const TableSchema *> &allTableSchemas() {
#define TOVRIN_DB_SCHEMA_OF(Def) &schemaOf<Def>(),
    static const QList<const TableSchema *> all = {TOVRIN_ALL_TABLES(TOVRIN_DB_SCHEMA_OF)};
#undef TOVRIN_DB_SCHEMA_OF
    return all;
}

const TableSchema *tableSchema(QStringView sqlName) {
    for (const TableSchema *schema : allTableSchemas())
        if (schema->sqlName() == sqlName)
            return schema;
    return nullptr;
}

} // namespace tovrin::db

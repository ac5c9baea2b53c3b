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

namespace {

template <class Def>
std::optional<UnreadableCell> firstUnreadable(const std::function<SqlValue(const QString &)> &value) {
    const TableSchema &schema = schemaOf<Def>();
    // The mapping reads the columns in order, so the last one looked up is the one that failed.
    qsizetype at = -1;
    try {
        buildRecord<Def>(
            [&](qsizetype i) {
                at = i;
                return value(schema.columnSqlName(i));
            },
            schema.sqlName());
    } catch (const NullValueError &) {
        return UnreadableCell{schema.columnSqlName(at), true};
    } catch (const UnreadableValueError &) {
        return UnreadableCell{schema.columnSqlName(at), false};
    }
    return std::nullopt;
}

} // namespace

std::optional<UnreadableCell> unreadableCell(QStringView sqlName, const std::function<SqlValue(const QString &)> &value) {
#define TOVRIN_DB_CHECK_ROW(Def) \
    if (schemaOf<Def>().sqlName() == sqlName) \
        return firstUnreadable<Def>(value);
    TOVRIN_ALL_TABLES(TOVRIN_DB_CHECK_ROW)
#undef TOVRIN_DB_CHECK_ROW
    return std::nullopt;
}

} // namespace tovrin::db

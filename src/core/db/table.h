#pragma once

// The typed table layer. Each table is described once, in src/core/db/tables/<name>_table.h, by
// an X-macro column list plus a small definition struct. The macros below expand that one list
// into the per-table types (column getters, record, partial row); everything the types do
// (column maps, validation, mapping, text and JSON forms, hashing) is written once here as
// templates over the field visitors the macros generate. X-macros were chosen over a generator
// step because the types must carry real named fields (record.title, companion.title) and C++
// has no reflection to derive them; the column list stays the single place a column is named.

#include "core/db/column.h"
#include "core/db/db_errors.h"
#include "core/db/row.h"
#include "core/db/statement.h"
#include "core/db/table_schema.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tovrin::db {

// Field types.

template <ValueType T> struct BaseTypeOf;
template <> struct BaseTypeOf<ValueType::Text> { using type = QString; };
template <> struct BaseTypeOf<ValueType::Integer> { using type = qint64; };
template <> struct BaseTypeOf<ValueType::Boolean> { using type = bool; };
template <> struct BaseTypeOf<ValueType::DateTime> { using type = QDateTime; };

// A record field: the column's value type, optional when the column is nullable.
template <ValueType T, Nullability N>
using FieldType = std::conditional_t<N == Nullability::Nullable, std::optional<typename BaseTypeOf<T>::type>,
                                     typename BaseTypeOf<T>::type>;

// One slot of a partial row: absent, or present with a value (for a nullable column the value
// may be std::nullopt: a present NULL that clears the column).
template <class T> class Value {
public:
    Value() = default;
    template <class U>
        requires(!std::same_as<std::remove_cvref_t<U>, Value> && std::constructible_from<T, U &&>)
    Value(U &&value) : m_present(true), m_value(std::forward<U>(value)) {}

    static Value absent() { return {}; }

    bool present() const { return m_present; }
    const T &value() const { return m_value; }

    bool operator==(const Value &) const = default;

private:
    bool m_present = false;
    T m_value{};
};

// Per-type helpers.

namespace detail {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

inline QString valueText(const QString &v) { return v; }
inline QString valueText(qint64 v) { return QString::number(v); }
inline QString valueText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString valueText(const QDateTime &v) {
    return v.isValid() ? v.toString(Qt::ISODateWithMs) : QStringLiteral("null");
}
template <class T> QString valueText(const std::optional<T> &v) {
    return v ? valueText(*v) : QStringLiteral("null");
}

inline QJsonValue jsonValue(const QString &v) { return v; }
inline QJsonValue jsonValue(qint64 v) { return v; }
inline QJsonValue jsonValue(bool v) { return v; }
inline QJsonValue jsonValue(const QDateTime &v) {
    return v.isValid() ? QJsonValue(v.toMSecsSinceEpoch()) : QJsonValue(QJsonValue::Null);
}
template <class T> QJsonValue jsonValue(const std::optional<T> &v) {
    return v ? jsonValue(*v) : QJsonValue(QJsonValue::Null);
}

inline std::optional<QString> readAs(const SqlValue &v, QString *) { return textFromSql(v); }
inline std::optional<qint64> readAs(const SqlValue &v, qint64 *) { return integerFromSql(v); }
inline std::optional<bool> readAs(const SqlValue &v, bool *) { return booleanFromSql(v); }
inline std::optional<QDateTime> readAs(const SqlValue &v, QDateTime *) { return dateTimeFromSql(v); }

[[noreturn]] void throwNullValue(const TableSchema &schema, QStringView nameInUse, qsizetype column);
// The same error, naming the column whose value it is.
[[noreturn]] void throwUnreadableValue(const TableSchema &schema, QStringView nameInUse, qsizetype column,
                                       const UnreadableValueError &error);

// Fails the read of a row whose value of the checked column lies outside its bounds; `other` is
// the stored value of the column it may not come before.
void checkReadBounds(const TableSchema &schema, QStringView nameInUse, const TableSchema::ReadCheck &check,
                     const SqlValue &stored, const SqlValue &other);

// Reads one stored value into a field by the column's conversion rules. A value of a type the
// column's type cannot be read from fails the read: never a default in its place.
template <class F>
void readField(F &field, const SqlValue &stored, const TableSchema &schema, QStringView nameInUse,
               qsizetype column) {
    try {
        if constexpr (IsOptional<F>::value) {
            using Base = typename F::value_type;
            field = readAs(stored, static_cast<Base *>(nullptr));
        } else {
            auto read = readAs(stored, static_cast<F *>(nullptr));
            if (!read)
                throwNullValue(schema, nameInUse, column);
            field = std::move(*read);
        }
    } catch (const UnreadableValueError &e) {
        throwUnreadableValue(schema, nameInUse, column, e);
    }
}

inline void combineHash(size_t &seed, size_t h) { seed ^= h + 0x9e3779b9u + (seed << 6) + (seed >> 2); }

} // namespace detail

// The hash of one column value as records hash their fields; an absent optional hashes apart
// from every present value. Entities with optional fields hash them with it too.
inline size_t fieldHash(const QString &v) { return ::qHash(v); }
inline size_t fieldHash(qint64 v) { return ::qHash(v); }
inline size_t fieldHash(bool v) { return ::qHash(v); }
inline size_t fieldHash(const QDateTime &v) { return ::qHash(v); }
template <class T> size_t fieldHash(const std::optional<T> &v) { return v ? fieldHash(*v) ^ 0x5bd1e995u : 0u; }

template <class Def> const TableSchema &schemaOf() {
    // Never destroyed: the database thread can still read a row while the process exits.
    static const TableSchema &schema = *new TableSchema(Def::kSqlName, Def::kRecordName, Def::kCompanionName,
                                                        std::span<const Column>(Def::kColumns), Def::kPrimaryKey,
                                                        Def::kUniqueKeys);
    return schema;
}

// Generic operations over the generated types.

template <class R>
concept TableRecord = requires(const R &r) {
    typename R::Definition;
    r.forEachField([](qsizetype, const auto &) {});
};

template <class C>
concept TableCompanion = requires(const C &c) {
    typename C::Definition;
    c.forEachSlot([](qsizetype, const auto &) {});
    c.rowid;
};

// Every column in order bound to its field, except nullable fields holding null: writing a
// whole record never sets a column to NULL.
template <TableRecord R> ColumnMap recordColumnMap(const R &record) {
    ColumnMap map(schemaOf<typename R::Definition>());
    record.forEachField([&](qsizetype i, const auto &field) {
        using F = std::remove_cvref_t<decltype(field)>;
        if constexpr (detail::IsOptional<F>::value) {
            if (!field)
                return;
        }
        map.append(i, toSql(field));
    });
    return map;
}

template <TableCompanion C> ColumnMap companionColumnMap(const C &companion) {
    ColumnMap map(schemaOf<typename C::Definition>());
    companion.forEachSlot([&](qsizetype i, const auto &slot) {
        if (slot.present())
            map.append(i, toSql(slot.value()));
    });
    return map;
}

template <TableRecord R> QString recordText(const R &record) {
    const TableSchema &schema = schemaOf<typename R::Definition>();
    QString text = schema.recordName() + u'(';
    record.forEachField([&](qsizetype i, const auto &field) {
        if (i > 0)
            text += QStringLiteral(", ");
        text += schema.columnFieldName(i) + QStringLiteral(": ") + detail::valueText(field);
    });
    return text + u')';
}

template <class T> QString slotText(const Value<T> &slot) {
    if (!slot.present())
        return QStringLiteral("Value.absent()");
    return QStringLiteral("Value(") + detail::valueText(slot.value()) + u')';
}

template <TableCompanion C> QString companionText(const C &companion) {
    const TableSchema &schema = schemaOf<typename C::Definition>();
    QString text = schema.companionName() + u'(';
    companion.forEachSlot([&](qsizetype i, const auto &slot) {
        text += schema.columnFieldName(i) + QStringLiteral(": ") + slotText(slot) + QStringLiteral(", ");
    });
    return text + QStringLiteral("rowid: ") + slotText(companion.rowid) + u')';
}

// One entry per field in column order, nulls included; date-times as milliseconds since the epoch.
template <TableRecord R> QJsonObject recordJson(const R &record) {
    const TableSchema &schema = schemaOf<typename R::Definition>();
    QJsonObject json;
    record.forEachField([&](qsizetype i, const auto &field) {
        json.insert(schema.columnFieldName(i), detail::jsonValue(field));
    });
    return json;
}

template <TableRecord R> size_t recordHash(const R &record, size_t seed) {
    record.forEachField([&](qsizetype, const auto &field) { detail::combineHash(seed, fieldHash(field)); });
    return seed;
}

// Builds a record from values looked up per column (value(i) gives column i's stored value).
template <class Def, class Lookup>
typename Def::Record buildRecord(Lookup &&value, QStringView nameInUse) {
    const TableSchema &schema = schemaOf<Def>();
    typename Def::Record record;
    record.forEachField([&](qsizetype i, auto &field) { detail::readField(field, value(i), schema, nameInUse, i); });
    for (const TableSchema::ReadCheck &check : schema.readChecks()) {
        // The checked column is looked up last, so a caller that follows the lookups knows which failed.
        const SqlValue other = check.notBefore < 0 ? SqlValue{} : value(check.notBefore);
        detail::checkReadBounds(schema, nameInUse, check, value(check.column), other);
    }
    return record;
}

// Reads records from a statement's rows, finding each column's result position once.
template <class Def> class RowMapper {
public:
    // prefix is the table's name in use in a joined query (keys "prefix.column"), else empty.
    RowMapper(const Statement &statement, QStringView prefix = {})
        : m_statement(&statement), m_nameInUse(prefix.isEmpty() ? schemaOf<Def>().sqlName() : prefix.toString()) {
        const TableSchema &schema = schemaOf<Def>();
        const QString keyPrefix = prefix.isEmpty() ? QString() : prefix.toString() + u'.';
        const int n = statement.columnCount();
        QStringList names;
        for (int c = 0; c < n; ++c)
            names.append(statement.columnName(c));
        m_positions.reserve(size_t(schema.columnCount()));
        for (qsizetype i = 0; i < schema.columnCount(); ++i)
            m_positions.push_back(int(names.indexOf(keyPrefix + schema.columnSqlName(i))));
    }

    // The record of the statement's current row.
    typename Def::Record map() const {
        return buildRecord<Def>(
            [this](qsizetype i) {
                const int pos = m_positions[size_t(i)];
                return pos < 0 ? SqlValue{} : m_statement->value(pos);
            },
            m_nameInUse);
    }

private:
    const Statement *m_statement;
    QString m_nameInUse;
    std::vector<int> m_positions;
};

// Table description.

// The description of one table (ProjectsTable = TableDescription<Projects>): names, columns, keys,
// creation statement, row mapping, validation and alias copies. `database` identifies the
// database object the description belongs to (identity only; never dereferenced).
template <class Def> class TableDescription : public Def {
public:
    using Definition = Def;
    using Record = typename Def::Record;

    explicit TableDescription(const void *database = nullptr, QString alias = {})
        : m_database(database), m_alias(std::move(alias)) {}

    static const TableSchema &schema() { return schemaOf<Def>(); }

    const void *database() const { return m_database; }
    // Empty for the main description.
    const QString &alias() const { return m_alias; }
    const QString &sqlName() const { return schema().sqlName(); }
    const QString &nameInUse() const { return m_alias.isEmpty() ? schema().sqlName() : m_alias; }
    std::span<const Column> columns() const { return schema().columns(); }
    const QSet<QString> &columnNames() const { return schema().columnNames(); }
    const QStringList &primaryKey() const { return schema().primaryKey(); }
    const QList<QStringList> &uniqueKeys() const { return schema().uniqueKeys(); }

    QString createTableSql() const { return schema().createTableSql(nameInUse()); }
    QString addColumnSql(const Column &column) const {
        return schema().addColumnSql(nameInUse(), &column - schema().columns().data());
    }

    // Maps row data to a record; a joined row passes the name in use as prefix.
    Record map(const Row &row, QStringView prefix = {}) const {
        const TableSchema &s = schema();
        const QString keyPrefix = prefix.isEmpty() ? QString() : prefix.toString() + u'.';
        return buildRecord<Def>([&](qsizetype i) { return row.value(keyPrefix + s.columnSqlName(i)); },
                                prefix.isEmpty() ? nameInUse() : prefix);
    }

    template <class Data> ValidationResult validate(const Data &data, bool inserting = false) const {
        return validateColumnMap(data.columnMap(), inserting);
    }

    // A description of the same table on the same database under another name in use
    // ("excluded", "tmp_for_copy_<table>").
    TableDescription createAlias(QString name) const { return TableDescription(m_database, std::move(name)); }

    bool operator==(const TableDescription &other) const {
        return m_database == other.m_database && nameInUse() == other.nameInUse();
    }

    friend size_t qHash(const TableDescription &t, size_t seed = 0) {
        return qHashMulti(seed, t.nameInUse(), t.sqlName(), quintptr(t.m_database));
    }

private:
    const void *m_database;
    QString m_alias;
};

} // namespace tovrin::db

// Generators.
// A column list is a macro taking one macro argument C and calling
//   C(field, "sql_name", Type, Null, default, constraint, bounds)
// once per column in column order, with Type one of Text, Integer, Boolean, DateTime and Null one
// of NotNull, Nullable.

#define TOVRIN_DB_COLUMN_SPEC(field, sql, type, null, def, cons, bounds)                                         \
    ::tovrin::db::Column{sql,                                                                                    \
                         #field,                                                                                 \
                         ::tovrin::db::ValueType::type,                                                          \
                         ::tovrin::db::Nullability::null == ::tovrin::db::Nullability::Nullable,                 \
                         ::tovrin::db::def,                                                                      \
                         ::tovrin::db::cons,                                                                     \
                         ::tovrin::db::bounds},
#define TOVRIN_DB_COLUMN_INDEX(field, ...) field,
#define TOVRIN_DB_COLUMN_GETTER(field, ...)                                                                     \
    static const ::tovrin::db::Column &field() { return kColumns[ColumnIndex::field]; }
#define TOVRIN_DB_FIELD_TYPE(type, null) ::tovrin::db::FieldType<::tovrin::db::ValueType::type, ::tovrin::db::Nullability::null>
#define TOVRIN_DB_RECORD_FIELD(field, sql, type, null, ...) TOVRIN_DB_FIELD_TYPE(type, null) field{};
#define TOVRIN_DB_COMPANION_SLOT(field, sql, type, null, ...) ::tovrin::db::Value<TOVRIN_DB_FIELD_TYPE(type, null)> field{};
#define TOVRIN_DB_VISIT(field, ...) f(i_++, field);

// Inside a definition struct: the column array, a column index enum and one getter per column.
#define TOVRIN_TABLE_COLUMNS(COLUMNS)                                                                            \
    static constexpr ::tovrin::db::Column kColumns[] = {COLUMNS(TOVRIN_DB_COLUMN_SPEC)};                        \
    struct ColumnIndex {                                                                                         \
        enum : int { COLUMNS(TOVRIN_DB_COLUMN_INDEX) count };                                                    \
    };                                                                                                           \
    COLUMNS(TOVRIN_DB_COLUMN_GETTER)

// The record type of a table: one field per column, in column order.
#define TOVRIN_TABLE_RECORD(Def, Record, COLUMNS)                                                                \
    struct Record {                                                                                              \
        using Definition = Def;                                                                                  \
        COLUMNS(TOVRIN_DB_RECORD_FIELD)                                                                          \
        template <class F> void forEachField(F &&f) const {                                                      \
            qsizetype i_ = 0;                                                                                    \
            COLUMNS(TOVRIN_DB_VISIT)                                                                             \
        }                                                                                                        \
        template <class F> void forEachField(F &&f) {                                                            \
            qsizetype i_ = 0;                                                                                    \
            COLUMNS(TOVRIN_DB_VISIT)                                                                             \
        }                                                                                                        \
        bool operator==(const Record &) const = default;                                                         \
        ::tovrin::db::ColumnMap columnMap() const { return ::tovrin::db::recordColumnMap(*this); }               \
        QJsonObject toJson() const { return ::tovrin::db::recordJson(*this); }                                   \
        QString toString() const { return ::tovrin::db::recordText(*this); }                                     \
    };

// Hash of a record, for the tables whose records have one.
#define TOVRIN_TABLE_RECORD_HASH(Record)                                                                         \
    inline size_t qHash(const Record &r, size_t seed = 0) { return ::tovrin::db::recordHash(r, seed); }

// The partial row of a table: one slot per column plus the never-written rowid slot. Anything
// after COLUMNS (insert forms) goes into the struct body.
#define TOVRIN_TABLE_COMPANION(Def, Companion, COLUMNS, ...)                                                     \
    struct Companion {                                                                                           \
        using Definition = Def;                                                                                  \
        COLUMNS(TOVRIN_DB_COMPANION_SLOT)                                                                        \
        ::tovrin::db::Value<qint64> rowid{};                                                                     \
        template <class F> void forEachSlot(F &&f) const {                                                       \
            qsizetype i_ = 0;                                                                                    \
            COLUMNS(TOVRIN_DB_VISIT)                                                                             \
        }                                                                                                        \
        ::tovrin::db::ColumnMap columnMap() const { return ::tovrin::db::companionColumnMap(*this); }            \
        QString toString() const { return ::tovrin::db::companionText(*this); }                                  \
        friend bool operator==(const Companion &a, const Companion &b) { return a.columnMap() == b.columnMap(); } \
        friend size_t qHash(const Companion &c, size_t seed = 0) { return ::tovrin::db::qHash(c.columnMap(), seed); }         \
        __VA_ARGS__                                                                                              \
    };

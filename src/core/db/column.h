#pragma once

#include "core/db/sql_value.h"

namespace tovrin::db {

enum class Nullability { NotNull, Nullable };

// A column's default, a constant of the column's type.
struct ColumnDefault {
    enum Kind { None, Integer, Text, Boolean };
    Kind kind = None;
    qint64 integer = 0;
    const char *text = nullptr;
};
constexpr ColumnDefault noDefault() { return {}; }
constexpr ColumnDefault defaultInteger(qint64 v) { return {ColumnDefault::Integer, v, nullptr}; }
constexpr ColumnDefault defaultText(const char *v) { return {ColumnDefault::Text, 0, v}; }
constexpr ColumnDefault defaultBoolean(bool v) { return {ColumnDefault::Boolean, v ? 1 : 0, nullptr}; }

// SQL text written after the default (a reference), or, when `full` is set, written in place of
// nullability, default and constraint.
struct ColumnConstraint {
    const char *text = nullptr;
    bool full = false;
};
constexpr ColumnConstraint noConstraint() { return {}; }
constexpr ColumnConstraint constraint(const char *text) { return {text, false}; }
constexpr ColumnConstraint fullConstraint(const char *text) { return {text, true}; }

// The bounds of a column's values.
// A text's length in UTF-16 code units (min, max; -1 for none) is checked by validation only,
// never in SQL. A number's readable range (both ends included) and the column of the same row it
// may not come before, or must come after, are checked when a row is read: the schema carries no
// check for them, so another writer can store a value outside, and such a value fails the read
// like a value of the wrong type instead of reading as a time or a span that is none.
struct ColumnBounds {
    int min = -1;
    int max = -1;
    bool ranged = false;
    qint64 lowest = 0;
    qint64 highest = 0;
    const char *notBefore = nullptr;
    bool strictlyAfter = false;

    constexpr bool checkedOnRead() const { return ranged || notBefore; }
    // The same bounds, and the value must also be greater than the column's.
    constexpr ColumnBounds after(const char *column) const {
        ColumnBounds b = *this;
        b.notBefore = column;
        b.strictlyAfter = true;
        return b;
    }
};
constexpr ColumnBounds noBounds() { return {}; }
constexpr ColumnBounds lengthBetween(int min, int max) { return {min, max}; }
constexpr ColumnBounds valueBetween(qint64 lowest, qint64 highest) { return {-1, -1, true, lowest, highest}; }
// Greater than or equal to the column's value in the same row (when both are set).
constexpr ColumnBounds notBefore(const char *column) { return {-1, -1, false, 0, 0, column, false}; }

// One column of a table definition.
struct Column {
    const char *sqlName;   // "color_value"
    const char *fieldName; // "colorValue": record field, partial-row slot, JSON key, validation label
    ValueType type;
    bool nullable;
    ColumnDefault defaultValue;
    ColumnConstraint constraint;
    ColumnBounds bounds;

    constexpr bool hasDefault() const { return defaultValue.kind != ColumnDefault::None; }
    // Every NOT NULL column without a default must be present in an insert.
    constexpr bool requiredOnInsert() const { return !nullable && !hasDefault(); }
};

} // namespace tovrin::db

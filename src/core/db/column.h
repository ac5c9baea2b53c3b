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

// Text length bounds in UTF-16 code units, checked by validation only (never in SQL).
struct LengthBounds {
    int min = -1;
    int max = -1;
};
constexpr LengthBounds noBounds() { return {}; }
constexpr LengthBounds lengthBetween(int min, int max) { return {min, max}; }

// One column of a table definition.
struct Column {
    const char *sqlName;   // "color_value"
    const char *fieldName; // "colorValue": record field, partial-row slot, JSON key, validation label
    ValueType type;
    bool nullable;
    ColumnDefault defaultValue;
    ColumnConstraint constraint;
    LengthBounds bounds;

    constexpr bool hasDefault() const { return defaultValue.kind != ColumnDefault::None; }
    // Every NOT NULL column without a default must be present in an insert.
    constexpr bool requiredOnInsert() const { return !nullable && !hasDefault(); }
};

} // namespace tovrin::db

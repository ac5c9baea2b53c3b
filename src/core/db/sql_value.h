#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <variant>

namespace tovrin::db {

// One SQLite value as stored or bound: NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

inline bool isNull(const SqlValue &v) { return std::holds_alternative<std::monostate>(v); }

// The value types a column can have. Booleans and date-times are stored as INTEGER.
enum class ValueType { Text, Integer, Boolean, DateTime };

// Writing conversions: booleans as 1 or 0, date-times as Unix seconds with the sub-second part
// truncated toward zero. An invalid QDateTime has no instant, so it is written as NULL rather
// than as an arbitrary number.
SqlValue toSql(const QString &v);
SqlValue toSql(qint64 v);
SqlValue toSql(bool v);
SqlValue toSql(const QDateTime &v);
template <class T> SqlValue toSql(const std::optional<T> &v) { return v ? toSql(*v) : SqlValue{}; }
// Keeps plain int literals from picking the bool overload.
inline SqlValue toSql(int v) { return toSql(static_cast<qint64>(v)); }

// Reading conversions, by the column's value type. The optional is empty for SQL NULL.
// A text that is not a decimal integer, or a blob, in an integer, boolean or date-time column
// throws NumberFormatError (SQLite's own coercion would turn "12abc" into 12); a blob read as
// text throws UnreadableValueError, and so does a date-time of seconds beyond the range of
// dates. A number read as text gives its decimal digits.
std::optional<QString> textFromSql(const SqlValue &v);
std::optional<qint64> integerFromSql(const SqlValue &v);
std::optional<bool> booleanFromSql(const SqlValue &v);
std::optional<QDateTime> dateTimeFromSql(const SqlValue &v);

// The local time now in whole seconds, as a date-time column keeps it: a value stamped with it
// equals what is read back. It is the database's own clock (the one its triggers stamp with), so
// rows stamped here and rows stamped by a trigger agree.
QDateTime currentStoredTime();

// Strict decimal integer: an optional sign and digits only, within 64 bits.
std::optional<qint64> parseDecimalInteger(QStringView text);

// Diagnostic text of a bound value ("null" for NULL).
QString sqlValueText(const SqlValue &v);

// A condition that holds where a number column keeps no number (a text or a blob: SQL orders both
// after every number). A range condition on such a column leaves those rows out without a word;
// "(c < ? OR " + notANumber(c) + ")" keeps them in, so that reading them fails instead. Being a
// range itself, it can use the column's index.
QString notANumber(QStringView column);

// Double-quoted SQL identifier with embedded quotes doubled.
QString quoteIdentifier(QStringView name);
// Single-quoted SQL text literal with embedded quotes doubled.
QString quoteTextLiteral(QStringView text);

} // namespace tovrin::db

#pragma once

#include <QList>
#include <QString>

#include <stdexcept>

namespace tovrin::db {

// Base of every error raised by the typed table layer. what() is the UTF-8 form of message().
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A statement refused by SQLite; code() is the extended result code
// (e.g. SQLITE_CONSTRAINT_FOREIGNKEY), primaryCode() its low byte (SQLITE_CONSTRAINT).
class SqliteError : public DbError {
public:
    SqliteError(int extendedCode, const QString &message, const QString &sql = {})
        : DbError(message), m_code(extendedCode), m_sql(sql) {}
    int code() const { return m_code; }
    int primaryCode() const { return m_code & 0xff; }
    const QString &sql() const { return m_sql; }

private:
    int m_code;
    QString m_sql;
};

// One failing column of a validation, named by its field name.
struct ValidationFailure {
    QString field;
    QString reason;
    bool operator==(const ValidationFailure &) const = default;
};
using ValidationResult = QList<ValidationFailure>;

// Validation refused a typed insert or update; nothing was written.
class InvalidDataError : public DbError {
public:
    InvalidDataError(const QString &message, ValidationResult failures)
        : DbError(message), m_failures(std::move(failures)) {}
    const ValidationResult &failures() const { return m_failures; }

private:
    ValidationResult m_failures;
};

// A NOT NULL column read as NULL while mapping a row to a record.
class NullValueError : public DbError {
public:
    using DbError::DbError;
};

// A stored value that cannot be read as its column's type: a text that is no decimal integer
// where a number is kept, or a blob where text is read. The read that met it fails.
class UnreadableValueError : public DbError {
public:
    using DbError::DbError;
};

// A stored value that cannot be read as the column's integer, boolean or date-time.
class NumberFormatError : public UnreadableValueError {
public:
    using UnreadableValueError::UnreadableValueError;
};

} // namespace tovrin::db

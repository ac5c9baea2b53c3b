#include "core/db/sql_value.h"

#include "core/db/db_errors.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace tovrin::db {

SqlValue toSql(const QString &v) { return v; }
SqlValue toSql(qint64 v) { return v; }
SqlValue toSql(bool v) { return qint64(v ? 1 : 0); }

SqlValue toSql(const QDateTime &v) {
    if (!v.isValid())
        return {};
    // Integer division truncates toward zero, also before 1970.
    return qint64(v.toMSecsSinceEpoch() / 1000);
}

QDateTime currentStoredTime() {
    // SQLite's clock counts milliseconds of the Julian day; 'now' in SQL reads the same one.
    constexpr sqlite3_int64 kUnixEpochJulianMs = 210866760000000;
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    sqlite3_int64 julianMs = 0;
    if (vfs && vfs->iVersion >= 2 && vfs->xCurrentTimeInt64 && vfs->xCurrentTimeInt64(vfs, &julianMs) == SQLITE_OK)
        return QDateTime::fromSecsSinceEpoch((julianMs - kUnixEpochJulianMs) / 1000);
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
}

namespace {

QString realText(double d) {
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number(d, 'f', 1);
    return QString::number(d, 'g', 15);
}

[[noreturn]] void numberFormat(const SqlValue &v) {
    throw NumberFormatError(QStringLiteral("Invalid radix-10 number (at character 1): %1").arg(sqlValueText(v)));
}

} // namespace

std::optional<qint64> parseDecimalInteger(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == n)
        return std::nullopt;
    // Accumulate as a negative number so that the minimum of 64 bits parses.
    qint64 value = 0;
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (value < (min + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == min)
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<QString> textFromSql(const SqlValue &v) {
    switch (v.index()) {
    case 0: return std::nullopt;
    case 1: return QString::number(std::get<qint64>(v));
    case 2: return realText(std::get<double>(v));
    case 3: return std::get<QString>(v);
    default:
        // Only another writer binds bytes to a text column. SQL compares a blob as unequal to
        // every text, so reading it as text would disagree with the queries' own filters and keys.
        throw UnreadableValueError(QStringLiteral("A blob where text is kept: %1").arg(sqlValueText(v)));
    }
}

std::optional<qint64> integerFromSql(const SqlValue &v) {
    switch (v.index()) {
    case 0: return std::nullopt;
    case 1: return std::get<qint64>(v);
    case 2: {
        const double d = std::trunc(std::get<double>(v));
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            numberFormat(v);
        return static_cast<qint64>(d);
    }
    case 3:
        if (auto parsed = parseDecimalInteger(std::get<QString>(v)))
            return parsed;
        numberFormat(v);
    default:
        numberFormat(v);
    }
}

std::optional<bool> booleanFromSql(const SqlValue &v) {
    switch (v.index()) {
    case 0: return std::nullopt;
    case 1: return std::get<qint64>(v) != 0;
    case 2: return std::get<double>(v) != 0.0;
    default: return *integerFromSql(v) != 0;
    }
}

std::optional<QDateTime> dateTimeFromSql(const SqlValue &v) {
    const auto seconds = integerFromSql(v);
    if (!seconds)
        return std::nullopt;
    // Seconds beyond what a date-time can hold would read as an invalid date-time: a time that
    // is none, which every reader takes for some other time. Within the years 1 to 9999 every
    // second reads back as itself in any time zone, so only the times outside them are checked by
    // converting back (through the time zone, which costs as much as the reading itself).
    constexpr qint64 firstSecondOfYear1 = -62135596800;
    constexpr qint64 lastSecondOfYear9999 = 253402300799;
    QDateTime time = QDateTime::fromSecsSinceEpoch(*seconds);
    const bool plainRange = *seconds >= firstSecondOfYear1 && *seconds <= lastSecondOfYear9999;
    if (!time.isValid() || (!plainRange && time.toSecsSinceEpoch() != *seconds))
        throw UnreadableValueError(QStringLiteral("A time beyond the range of dates: %1").arg(*seconds));
    return time;
}

QString sqlValueText(const SqlValue &v) {
    if (isNull(v))
        return QStringLiteral("null");
    if (const auto *blob = std::get_if<QByteArray>(&v))
        return QStringLiteral("a blob of %1 bytes").arg(blob->size());
    return *textFromSql(v);
}

QString notANumber(QStringView column) { return column.toString() + QStringLiteral(" >= ''"); }

QString quoteIdentifier(QStringView name) {
    QString out;
    out.reserve(name.size() + 2);
    out += u'"';
    for (QChar c : name) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

QString quoteTextLiteral(QStringView text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (QChar c : text) {
        if (c == u'\'')
            out += u'\'';
        out += c;
    }
    out += u'\'';
    return out;
}

} // namespace tovrin::db

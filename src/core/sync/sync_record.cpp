/*
 * Converts sync records, pull pages and push outcomes between JSON and their structs. A pulled
 * page enters at SyncPullPage::fromJson, which hands each list entry to SyncRecord::fromPageEntry,
 * and that passes objects on to SyncRecord::fromJson. Damage is handled at two levels: a wrong
 * shape in the page itself, its cursor or a push outcome's required fields throws ApiFormatError,
 * while a damaged record comes back with its fault set and the rest of the page still parses. For
 * sending, toJsonBytes writes a record with its outer keys in a fixed order.
 */
#include "core/sync/sync_record.h"

#include "core/network/api_failure.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace tovrin {
namespace {

// Being noreturn, it lets callers use the checked value right after the test without an else
// branch.
[[noreturn]] void malformed(const QString &what) {
    throw ApiFormatError(QStringLiteral("Malformed sync reply: ") + what);
}

QString requiredText(const QJsonObject &json, const QString &key) {
    const QJsonValue v = json.value(key);
    if (!v.isString())
        malformed(QStringLiteral("\"%1\" is not a text").arg(key));
    return v.toString();
}

// A JSON null counts the same as a missing key for the optional fields read here.
bool absent(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

std::optional<qint64> optionalInteger(const QJsonObject &json, const QString &key) {
    const QJsonValue v = json.value(key);
    if (absent(v))
        return std::nullopt;
    // The range test must come before the cast below. Fractions are accepted and cut toward zero,
    // so 2.7 reads as 2.
    if (!v.isDouble() || !std::isfinite(v.toDouble()) || std::fabs(v.toDouble()) > kLargestExactJsonInteger)
        malformed(QStringLiteral("\"%1\" is not a number in range").arg(key));
    return static_cast<qint64>(std::trunc(v.toDouble()));
}

// Columns must be plain values: text, flag, null or finite number. QJsonDocument would write a NaN
// or infinity as null, silently changing the column, so those are turned away here.
bool encodable(const QJsonValue &v) {
    if (v.isDouble())
        return std::isfinite(v.toDouble());
    return !v.isObject() && !v.isArray() && !v.isUndefined();
}

QByteArray jsonString(const QString &text) {
    // Escaping as QJsonDocument does it, without the array around it.
    const QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // The text a is wrapped as ["a"], 5 bytes; mid(1, 3) leaves "a" with its quotes.
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

// Without toUTC() a local time would be written with no offset, and a reader elsewhere would take
// it for another instant.
QString syncWireTime(const QDateTime &time) { return time.toUTC().toString(Qt::ISODateWithMs); }

std::optional<QDateTime> parseSyncWireTime(const QString &text) {
    QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    // Changes only the representation, not the instant. Text without an offset was already read as
    // local time.
    return t.toLocalTime();
}

std::optional<QByteArray> SyncRecord::toJsonBytes() const {
    // Every column is checked before anything is written, so a caller gets a whole record or
    // nothing.
    for (auto it = data.begin(); it != data.end(); ++it)
        if (!encodable(it.value()))
            return std::nullopt;
    // Written by hand: QJsonObject sorts its keys, and the wire order is fixed.
    QByteArray out;
    // Only a size guess to save reallocations; longer content still fits.
    out.reserve(128 + data.size() * 24);
    out += "{\"kind\":" + jsonString(kind);
    out += ",\"clientId\":" + jsonString(clientId);
    out += ",\"rev\":" + QByteArray::number(rev);
    out += ",\"updatedAt\":" + jsonString(syncWireTime(updatedAt));
    if (deletedAt)
        out += ",\"deletedAt\":" + jsonString(syncWireTime(*deletedAt));
    if (projectId)
        out += ",\"projectId\":" + jsonString(*projectId);
    // Only the outer keys have a fixed order; the columns inside data come out sorted by
    // QJsonObject.
    out += ",\"data\":" + QJsonDocument(data).toJson(QJsonDocument::Compact);
    out += '}';
    return out;
}

QJsonObject SyncRecord::toJson() const {
    QJsonObject json{{QStringLiteral("kind"), kind},
                     {QStringLiteral("clientId"), clientId},
                     {QStringLiteral("rev"), rev},
                     {QStringLiteral("updatedAt"), syncWireTime(updatedAt)},
                     {QStringLiteral("data"), data}};
    if (deletedAt)
        json.insert(QStringLiteral("deletedAt"), syncWireTime(*deletedAt));
    if (projectId)
        json.insert(QStringLiteral("projectId"), *projectId);
    return json;
}

SyncRecord SyncRecord::fromJson(const QJsonObject &json) {
    // Each field on its own: a wrong-typed one marks this record as faulty instead of failing the
    // page it came with, and the record is refused and kept as it arrived.
    SyncRecord r;
    QStringList faults;
    // A missing or null field gives nothing without a fault; only a wrong type is noted. A kind of
    // 5 therefore collects two faults, the one noted here and "it has no kind" below.
    const auto text = [&](const QString &key, const QString &what) -> std::optional<QString> {
        const QJsonValue v = json.value(key);
        if (v.isString())
            return v.toString();
        if (!absent(v))
            faults << what;
        return std::nullopt;
    };
    const std::optional<QString> kind = text(QStringLiteral("kind"), QStringLiteral("its kind is not text"));
    const std::optional<QString> clientId = text(QStringLiteral("clientId"), QStringLiteral("its id is not text"));
    if (!kind)
        faults << QStringLiteral("it has no kind");
    if (!clientId)
        faults << QStringLiteral("it has no id");
    else if (clientId->isEmpty())
        faults << QStringLiteral("its id is empty"); // a row without a key could never be named again
    r.kind = kind.value_or(QString());
    r.clientId = clientId.value_or(QString());
    const QJsonValue rev = json.value(QStringLiteral("rev"));
    if (absent(rev)) {
        // A record without a revision is valid and counts as its first.
        r.rev = 1;
    } else if (rev.isDouble() && std::isfinite(rev.toDouble()) && std::fabs(rev.toDouble()) <= kLargestExactJsonInteger) {
        r.rev = static_cast<qint64>(std::trunc(rev.toDouble()));
    } else {
        r.rev = 0;
        faults << QStringLiteral("its revision is not a number in range");
    }
    // Tested after the cut toward zero: -0.5 has become 0 and passes, -1 is a fault.
    if (r.rev < 0)
        faults << QStringLiteral("its revision is negative");
    // Without a time the record reads as changed now; a time that does not read is damage, and
    // "now" would let it win over every copy.
    const std::optional<QString> updatedAt = text(QStringLiteral("updatedAt"), QStringLiteral("its time is not text"));
    const std::optional<QDateTime> updated = updatedAt ? parseSyncWireTime(*updatedAt) : std::nullopt;
    if (updatedAt && !updated)
        faults << QStringLiteral("its time does not read as a time");
    // A damaged time gets this fallback too; the fault noted above is what tells it from a missing
    // one.
    r.updatedAt = updated.value_or(QDateTime::currentDateTime());
    const std::optional<QString> deletedAt = text(QStringLiteral("deletedAt"), QStringLiteral("its deletion time is not text"));
    r.deletedAt = deletedAt ? parseSyncWireTime(*deletedAt) : std::nullopt;
    r.projectId = text(QStringLiteral("projectId"), QStringLiteral("its project is not text"));
    const QJsonValue data = json.value(QStringLiteral("data"));
    if (data.isObject())
        r.data = data.toObject();
    else if (!absent(data))
        faults << QStringLiteral("its content is not an object");
    // The arrived form is kept only for faulty records; for others it stays undefined, which
    // arrivedText() relies on.
    if (!faults.isEmpty()) {
        r.fault = faults.join(QStringLiteral(", "));
        r.arrived = json;
    }
    return r;
}

SyncRecord SyncRecord::fromPageEntry(const QJsonValue &entry, qsizetype occurrence) {
    SyncRecord r;
    if (entry.isObject()) {
        r = fromJson(entry.toObject());
    } else {
        r.fault = QStringLiteral("it is not a record");
        r.arrived = entry;
    }
    // A missing kind is enough to replace even a readable id; the original id survives in the
    // arrived form.
    if (!r.fault.isEmpty() && (r.kind.isEmpty() || r.clientId.isEmpty())) {
        // Named by what it holds, so that two such entries stay two.
        const QByteArray digest = QCryptographicHash::hash(r.arrivedText().toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
        r.clientId = QStringLiteral("unreadable-%1-%2").arg(QString::fromLatin1(digest)).arg(occurrence);
    }
    return r;
}

QString SyncRecord::arrivedText() const {
    if (arrived.isObject())
        return QString::fromUtf8(QJsonDocument(arrived.toObject()).toJson(QJsonDocument::Compact));
    // Nothing was kept as it came, so the text is built from the record's current fields.
    if (arrived.isUndefined())
        return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
    // A bare value has no document of its own: written inside a list, the brackets cut off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{arrived}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// Both halves are required; a cursor with only one of them throws and fails the whole page.
SyncCursor SyncCursor::fromJson(const QJsonObject &json) {
    return {requiredText(json, QStringLiteral("since")), requiredText(json, QStringLiteral("sinceId"))};
}

SyncPullPage SyncPullPage::fromJson(const QJsonObject &json) {
    SyncPullPage page;
    const QJsonValue records = json.value(QStringLiteral("records"));
    if (!absent(records)) {
        if (!records.isArray())
            malformed(QStringLiteral("\"records\" is not a list"));
        // Counts within this page only, keyed by an entry's compact JSON.
        QHash<QString, qsizetype> seen;
        for (const QJsonValue &entry : records.toArray()) {
            // Equal entries without a name of their own are counted by their text.
            const QJsonObject object = entry.toObject();
            const bool named = entry.isObject() && object.value(QStringLiteral("kind")).isString() &&
                               object.value(QStringLiteral("clientId")).isString() &&
                               !object.value(QStringLiteral("clientId")).toString().isEmpty();
            // The postfix increment returns the count before this entry. Two bare entries of 5 get
            // 0 and 1, so their made-up ids share a digest but end in -0 and -1. Named entries
            // skip the count.
            const qsizetype occurrence =
                named ? 0 : seen[QString::fromUtf8(QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact))]++;
            page.records.append(SyncRecord::fromPageEntry(entry, occurrence));
        }
    }
    const QJsonValue cursor = json.value(QStringLiteral("cursor"));
    if (!absent(cursor)) {
        if (!cursor.isObject())
            malformed(QStringLiteral("\"cursor\" is not an object"));
        page.cursor = SyncCursor::fromJson(cursor.toObject());
    }
    // Without this flag the page reads as the last one, since hasMore starts as false.
    const QJsonValue hasMore = json.value(QStringLiteral("hasMore"));
    if (!absent(hasMore)) {
        if (!hasMore.isBool())
            malformed(QStringLiteral("\"hasMore\" is not a flag"));
        page.hasMore = hasMore.toBool();
    }
    return page;
}

SyncPushOutcome SyncPushOutcome::fromJson(const QJsonObject &json) {
    SyncPushOutcome o;
    o.clientId = requiredText(json, QStringLiteral("clientId"));
    o.kind = requiredText(json, QStringLiteral("kind"));
    // A missing revision becomes 0 here, unlike a pulled record's, which becomes 1.
    o.rev = optionalInteger(json, QStringLiteral("rev")).value_or(0);
    // Compared as JSON values, so a missing, non-text or unknown status matches neither word and
    // leaves both flags false instead of throwing.
    const QJsonValue status = json.value(QStringLiteral("status"));
    o.applied = status == QJsonValue(QStringLiteral("applied"));
    o.forbidden = status == QJsonValue(QStringLiteral("forbidden"));
    return o;
}

} // namespace tovrin

#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace tovrin {

// Beyond this a JSON number no longer holds every integer, and a cast to an integer would be
// undefined: a pulled number past it is not a number in range.
inline constexpr double kLargestExactJsonInteger = 9007199254740992.0;

// One synced row as it travels between this device and the account.
struct SyncRecord {
    QString kind;
    // The row's key: the id, or the two key values joined by "/".
    QString clientId;
    qint64 rev = 1;
    QDateTime updatedAt;
    // Set for a deletion (a tombstone).
    std::optional<QDateTime> deletedAt;
    // Columns by name with their stored values; empty for a deletion.
    QJsonObject data;
    std::optional<QString> projectId;
    // Set when a pulled record's envelope cannot be trusted (a field of the wrong type, a
    // revision out of range or negative, a time that does not read, an entry that is no record
    // at all); the record is then refused instead of failing its whole page, and `arrived` keeps
    // it as it came. Never sent.
    QString fault{};
    QJsonValue arrived{QJsonValue::Undefined};
    // A pending change of a project that is only bookkeeping (a task number reserved here): it
    // goes out only once the cycle's pull has run, so it never outruns the project's deletion.
    // Never sent.
    bool bookkeeping = false;

    bool isDeletion() const { return deletedAt.has_value(); }
    // "kind/clientId", as logs and version maps name a record.
    QString label() const { return kind + u'/' + clientId; }

    // Keys in the order kind, clientId, rev, updatedAt, deletedAt, projectId, data; absent
    // optional keys are left out. Nothing when a value cannot be written as JSON (NaN).
    std::optional<QByteArray> toJsonBytes() const;
    QJsonObject toJson() const;
    // Never throws: a field of the wrong type sets `fault`.
    static SyncRecord fromJson(const QJsonObject &json);
    // An entry of a pulled page: a record, or a refused one standing for an entry that is none.
    // `occurrence` (how many equal entries came before it in the page) tells two unreadable
    // entries apart when neither has a kind or an id; the same entry pulled again keeps its name.
    static SyncRecord fromPageEntry(const QJsonValue &entry, qsizetype occurrence);
    // The entry as it arrived, or the record's own form, as compact JSON.
    QString arrivedText() const;
};

// Where the next pull starts; both values are opaque and sent back as received.
struct SyncCursor {
    QString since;
    QString sinceId;

    bool operator==(const SyncCursor &) const = default;
    static SyncCursor fromJson(const QJsonObject &json);
};

struct SyncPullPage {
    QList<SyncRecord> records;
    std::optional<SyncCursor> cursor;
    bool hasMore = false;

    static SyncPullPage fromJson(const QJsonObject &json);
};

// The server's verdict on one pushed record; neither flag leaves it waiting.
struct SyncPushOutcome {
    QString clientId;
    QString kind;
    qint64 rev = 0;
    bool applied = false;
    bool forbidden = false;

    static SyncPushOutcome fromJson(const QJsonObject &json);
};

// A record the sync could not settle the normal way, as the user sees it listed.
struct SyncHeldEntry {
    // Replaced: a pending local change lost to a newer one from another device; its content is
    // kept. KeyMoved: a project shows another key on this device than it had (informational).
    // Declined: a local change the account refused alone, cycle after cycle; it stays pending and
    // is offered again every cycle.
    enum class Status { Waiting, Refused, Forbidden, Quarantined, Replaced, KeyMoved, Declined };
    QString kind;
    QString clientId;
    // True for a pulled record, false for a local change.
    bool incoming = true;
    Status status = Status::Waiting;
    QString reason;
    qint64 rev = 0;
    QDateTime notedAt;

    bool operator==(const SyncHeldEntry &) const = default;
};

// Date-times on the wire: UTC with milliseconds and "Z".
QString syncWireTime(const QDateTime &time);
// A lenient ISO 8601 read, in local time; nothing when unparsable.
std::optional<QDateTime> parseSyncWireTime(const QString &text);

} // namespace tovrin

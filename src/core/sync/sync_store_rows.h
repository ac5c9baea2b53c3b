#pragma once

// Row and registry helpers of the local sync store, shared by its units. Not for other callers.

#include "core/db/connection.h"
#include "core/db/sql_value.h"
#include "core/db/tables/all_tables.h"
#include "core/sync/sync_local_repository.h"

#include <QJsonObject>
#include <QSet>

#include <optional>

namespace tovrin::sync_store {

std::optional<QDateTime> timeFrom(const db::SqlValue &v);
db::SqlValue secondsOf(const QDateTime &t);

// A stored value as the record carries it; nothing for one JSON cannot hold.
std::optional<QJsonValue> jsonOf(const db::SqlValue &v);

// One row of a synced table by its key, as a record carries it.
struct RowRead {
    bool found = false;
    // False when a stored value has no JSON form.
    bool encodable = true;
    QJsonObject data;
    // A value this device's own reads of the table fail on, when asked for.
    std::optional<db::UnreadableCell> unreadable{};
};

RowRead readRow(db::Connection &c, const QString &table, const QString &clause, const QStringList &keyValues, bool checkReadable = false);

// A pulled value as it is bound; objects and lists have no column form.
db::SqlValue sqlOf(const QJsonValue &v, const QString &column);

std::optional<LocalVersion> registryVersion(db::Connection &c, const QString &kind, const QString &clientId);

extern const QString kIn;
extern const QString kOut;
// The status of a pulled row kept quietly as it cannot stand here (see sync_keeping::underGone):
// no entry of the list, no SyncHeldEntry::Status.
extern const QString kParked;

QString statusName(SyncHeldEntry::Status status);
SyncHeldEntry::Status statusFrom(const QString &name);
void noteHeld(db::Connection &c, const QString &kind, const QString &clientId, const QString &direction, SyncHeldEntry::Status status,
              const QString &reason, qint64 rev, const db::SqlValue &record, const db::SqlValue &base = {});
void noteHeld(db::Connection &c, const QString &kind, const QString &clientId, const QString &direction, const QString &status,
              const QString &reason, qint64 rev, const db::SqlValue &record, const db::SqlValue &base = {});

SyncApplyOutcome outcome(SyncApplyResult result, QString reason = {});

const QSet<QString> &allTableNames();

// A JSON object column of a record's registry row; empty when it has none.
QJsonObject registryObject(db::Connection &c, const QString &column, const QString &kind, const QString &clientId);
// The columns this device shows differently from the account, by name; empty when none.
QJsonObject accountValuesOf(db::Connection &c, const QString &kind, const QString &clientId);
// Under this name in the account values: references written empty here because what they name is
// gone here (see sync_keeping::emptyGoneReferences), by column, with the account's value.
extern const QString kEmptiedHere;
// `data` as the account has it. An emptied reference gives the account's value only while the
// row still holds nothing there: a value set here since is a change of this device's.
QJsonObject overlaid(QJsonObject data, const QJsonObject &values);
QString compact(const QJsonObject &json);

// Values as one JSON list, so that any number of them binds as one value.
QString jsonListOf(const QList<db::SqlValue> &values);
// Appends `text` as one JSON string.
void appendJsonString(QString &out, const QString &text);

// Lists a pending local change that a pulled one replaces, with its content, so it is never lost.
void noteReplaced(db::Connection &c, const QString &kind, const QString &clientId, qint64 rev, const QJsonObject &row, bool found);

// Rows of mine listed with one of `parents` (see SyncUsecases::standingColumns) at the revision
// they stand at, never sent: once it goes to the account, they go too. Pending again and no
// longer listed, and so on down what was listed with them; a later refusal lists them again.
void offerListedWith(db::Connection &c, QSet<QString> parents);

} // namespace tovrin::sync_store

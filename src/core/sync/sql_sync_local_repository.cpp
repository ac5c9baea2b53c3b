#include "core/db/app_database.h"
#include "core/db/sql_value.h"
#include "core/db/sync_registry.h"
#include "core/db/sync_table_map.h"
#include "core/sync/sync_local_repository.h"
#include "core/utils/app_logger.h"

#include <QJsonArray>

#include <cmath>

namespace tovrin {

using db::Connection;
using db::SqlValue;
using db::Statement;

namespace {

const QString kRegistry = QStringLiteral("sync_registry");

QString describe(const std::exception &e) { return QString::fromUtf8(e.what()); }

std::optional<QDateTime> timeFrom(const SqlValue &v) { return db::dateTimeFromSql(v); }

SqlValue secondsOf(const QDateTime &t) { return db::toSql(t); }

// "CASE kind WHEN 'project' THEN 0 … ELSE 15 END"; the kinds are our own constants.
QString rankExpression() {
    QString sql = QStringLiteral("CASE kind");
    const QStringList &kinds = SyncUsecases::kindsInOrder();
    for (int i = 0; i < kinds.size(); ++i)
        sql += QStringLiteral(" WHEN %1 THEN %2").arg(db::quoteTextLiteral(kinds[i])).arg(i);
    return sql + QStringLiteral(" ELSE %1 END").arg(kinds.size());
}

// A stored value as the record carries it; nothing for one JSON cannot hold.
std::optional<QJsonValue> jsonOf(const SqlValue &v) {
    if (db::isNull(v))
        return QJsonValue(QJsonValue::Null);
    if (const auto *i = std::get_if<qint64>(&v))
        return QJsonValue(*i);
    if (const auto *d = std::get_if<double>(&v))
        return std::isfinite(*d) ? std::optional<QJsonValue>(QJsonValue(*d)) : std::nullopt;
    if (const auto *s = std::get_if<QString>(&v))
        return QJsonValue(*s);
    return std::nullopt;
}

// A pulled value as it is bound; objects and lists have no column form.
SqlValue sqlOf(const QJsonValue &v, const QString &column) {
    switch (v.type()) {
    case QJsonValue::Null:
        return {};
    case QJsonValue::Bool:
        return qint64(v.toBool() ? 1 : 0);
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const QVariant var = v.toVariant();
        if (var.typeId() == QMetaType::LongLong)
            return var.toLongLong();
        const double d = v.toDouble();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return qint64(d);
        return d;
    }
    default:
        throw std::invalid_argument(("the value of \"" + column + "\" is not a plain value").toStdString());
    }
}

// Same rule as the tasks' legacy suffix (the tasks library sits above this one): lower-cased
// id without "-", padded with "0" and cut to three characters.
QString legacySuffixFor(const QString &id) {
    QString s = id.toLower().remove(u'-');
    while (s.size() < 3)
        s += u'0';
    return s.left(3);
}

std::optional<LocalVersion> registryVersion(Connection &c, const QString &kind, const QString &clientId) {
    auto st = c.cached(QStringLiteral("SELECT rev, local_updated_at FROM sync_registry WHERE kind = ? AND client_id = ?"));
    st->bindAll({kind, clientId});
    if (!st->step())
        return std::nullopt;
    LocalVersion v{db::integerFromSql(st->value(0)).value_or(0), timeFrom(st->value(1))};
    st->reset();
    return v;
}

// A project key nobody holds yet, made from `key` and a number, within six characters.
QString freeProjectKey(Connection &c, const QString &key) {
    for (int n = 2; n < 100000; ++n) {
        const QString number = QString::number(n);
        const QString candidate = key.left(6 - number.size()) + number;
        if (db::isNull(c.scalar(QStringLiteral("SELECT 1 FROM projects WHERE key = ?"), {candidate})))
            return candidate;
    }
    throw std::runtime_error("no free project key");
}

// Two devices can each create a project with the same key offline. The project with the
// smaller id keeps the key; the other takes the next free one, and the device that renames it
// pushes the rename. Answers true when the pulled record was renamed.
bool settleProjectKey(Connection &c, const QString &pulledId, QJsonObject &data, QStringList &notes) {
    const QJsonValue key = data.value(QStringLiteral("key"));
    if (!key.isString())
        return false;
    const SqlValue other = c.scalar(QStringLiteral("SELECT id FROM projects WHERE key = ? AND id <> ?"), {key.toString(), pulledId});
    if (db::isNull(other))
        return false;
    const QString otherId = db::textFromSql(other).value_or(QString());
    const QString free = freeProjectKey(c, key.toString());
    if (otherId < pulledId) {
        data.insert(QStringLiteral("key"), free);
        return true;
    }
    c.execute(QStringLiteral("UPDATE projects SET key = ?, updated_at = ? WHERE id = ?"),
              {free, db::toSql(db::currentStoredTime()), otherId});
    notes << QStringLiteral("sync: project key ") + key.toString() + QStringLiteral(" taken by two projects; the local one is now ") + free;
    return false;
}

void upsertRow(Connection &c, const QString &table, const QStringList &keyColumns, QJsonObject data) {
    if (data.isEmpty())
        return;
    QStringList columns;
    QStringList updates;
    QList<SqlValue> values;
    for (auto it = data.begin(); it != data.end(); ++it) {
        const std::optional<QString> quoted = db::SyncTableMap::quotedColumn(table, it.key());
        if (!quoted)
            throw std::invalid_argument(("unknown column \"" + it.key() + "\" of " + table).toStdString());
        columns << *quoted;
        values << sqlOf(it.value(), it.key());
        if (!keyColumns.contains(it.key()))
            updates << *quoted + QStringLiteral(" = excluded.") + *quoted;
    }
    QStringList conflict;
    for (const QString &k : keyColumns)
        conflict << db::quoteIdentifier(k);
    if (updates.isEmpty())
        updates << conflict.first() + QStringLiteral(" = ") + conflict.first();
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // Never INSERT OR REPLACE: it deletes the row first, and the delete cascades to its children.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO UPDATE SET %5")
                            .arg(db::quoteIdentifier(table), columns.join(u','), marks.join(u','), conflict.join(u','),
                                 updates.join(u','));
    c.execute(sql, values);
}

// Writes one pulled record unless the local version has moved past it since the page was read:
// the win rule is checked here, inside the write, so an edit made meanwhile is never overwritten.
SyncApplyResult applyOne(Connection &c, const SyncRecord &record, const QString &t, const QStringList &keyValues,
                         const QString &clause, QStringList &notes) {
    if (!SyncUsecases::remoteWins(record, registryVersion(c, record.kind, record.clientId)))
        return SyncApplyResult::Skipped;
    bool renamed = false;
    if (record.isDeletion()) {
        QList<SqlValue> args;
        for (const QString &k : keyValues)
            args << k;
        c.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(db::quoteIdentifier(t), clause), args);
    } else {
        QJsonObject data = record.data;
        if (t == QStringLiteral("projects"))
            renamed = settleProjectKey(c, record.clientId, data, notes);
        upsertRow(c, t, db::SyncTableMap::keyColumns(t), data);
    }
    // A renamed record goes back to the server with the new key.
    const qint64 rev = renamed ? record.rev + 1 : record.rev;
    c.execute(QStringLiteral("INSERT INTO sync_registry (kind, client_id, rev, local_updated_at, deleted_at, synced_rev) "
                             "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (kind, client_id) DO UPDATE SET rev = excluded.rev, "
                             "local_updated_at = excluded.local_updated_at, deleted_at = excluded.deleted_at, "
                             "synced_rev = excluded.synced_rev"),
              {record.kind, record.clientId, rev, renamed ? db::toSql(db::currentStoredTime()) : secondsOf(record.updatedAt),
               record.deletedAt ? secondsOf(*record.deletedAt) : SqlValue(), record.rev});
    return SyncApplyResult::Applied;
}

} // namespace

SyncSessionState SyncSessionState::copyWith(std::optional<SyncCursor> newCursor, bool clearCursor,
                                            std::optional<QDateTime> newLastSyncedAt,
                                            std::optional<QDateTime> newClaimedAt) const {
    SyncSessionState s = *this;
    if (clearCursor)
        s.cursor.reset();
    else if (newCursor)
        s.cursor = newCursor;
    if (newLastSyncedAt)
        s.lastSyncedAt = newLastSyncedAt;
    if (newClaimedAt)
        s.claimedAt = newClaimedAt;
    return s;
}

QCoro::Task<SyncSessionState> SqlSyncLocalRepository::readState() {
    auto reading = m_db->read([](Connection &c) {
        SyncSessionState s;
        Statement st(c.handle(), QStringLiteral("SELECT owner_id, cursor_updated_at, cursor_id, last_synced_at, claimed_at "
                                                "FROM sync_state WHERE id = 1"));
        if (!st.step())
            return s;
        s.userId = db::textFromSql(st.value(0));
        const auto since = db::textFromSql(st.value(1));
        const auto sinceId = db::textFromSql(st.value(2));
        if (since && sinceId)
            s.cursor = SyncCursor{*since, *sinceId};
        s.lastSyncedAt = timeFrom(st.value(3));
        s.claimedAt = timeFrom(st.value(4));
        return s;
    });
    co_return co_await reading;
}

QCoro::Task<> SqlSyncLocalRepository::writeState(SyncSessionState state) {
    auto writing = m_db->write([state](Connection &c) {
        c.execute(QStringLiteral("INSERT INTO sync_state (id, owner_id, cursor_updated_at, cursor_id, last_synced_at, claimed_at) "
                                 "VALUES (1, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET owner_id = excluded.owner_id, "
                                 "cursor_updated_at = excluded.cursor_updated_at, cursor_id = excluded.cursor_id, "
                                 "last_synced_at = excluded.last_synced_at, claimed_at = excluded.claimed_at"),
                  {db::toSql(state.userId), state.cursor ? SqlValue(state.cursor->since) : SqlValue(),
                   state.cursor ? SqlValue(state.cursor->sinceId) : SqlValue(), db::toSql(state.lastSyncedAt),
                   db::toSql(state.claimedAt)});
    });
    co_await writing;
}

QCoro::Task<qint64> SqlSyncLocalRepository::pendingCount() {
    auto counting = m_db->pendingCount();
    co_return co_await counting;
}

std::shared_ptr<db::QueryStream<qint64>> SqlSyncLocalRepository::watchPendingCount() { return m_db->watchPendingCount(); }

QCoro::Task<QList<SyncRecord>> SqlSyncLocalRepository::pendingRecords(int limit) {
    struct Read {
        QList<SyncRecord> records;
        QList<QPair<QString, QString>> unusable; // (kind, clientId)
        QStringList reasons;
    };
    const QString sql = QStringLiteral("SELECT kind, client_id, project_id, rev, local_updated_at, deleted_at FROM sync_registry "
                                       "WHERE synced_rev < rev ORDER BY %1, local_updated_at LIMIT ?")
                            .arg(rankExpression());
    auto reading = m_db->read([sql, limit](Connection &c) {
        Read out;
        Statement st(c.handle(), sql);
        st.bind(1, qint64(limit));
        while (st.step()) {
            SyncRecord r;
            r.kind = db::textFromSql(st.value(0)).value_or(QString());
            r.clientId = db::textFromSql(st.value(1)).value_or(QString());
            r.projectId = db::textFromSql(st.value(2));
            r.rev = db::integerFromSql(st.value(3)).value_or(1);
            r.updatedAt = timeFrom(st.value(4)).value_or(QDateTime::currentDateTime());
            r.deletedAt = timeFrom(st.value(5));
            if (r.isDeletion()) {
                out.records.append(std::move(r));
                continue;
            }
            const auto table = db::SyncTableMap::tableFor(r.kind);
            const auto keys = table ? db::SyncTableMap::keyValues(*table, r.clientId) : std::nullopt;
            bool found = false;
            bool encodable = true;
            if (keys) {
                Statement row(c.handle(), QStringLiteral("SELECT * FROM %1 WHERE %2")
                                              .arg(db::quoteIdentifier(*table), *db::SyncTableMap::whereClause(*table)));
                for (int i = 0; i < keys->size(); ++i)
                    row.bind(i + 1, (*keys)[i]);
                if (row.step()) {
                    found = true;
                    for (int i = 0; i < row.columnCount(); ++i) {
                        const std::optional<QJsonValue> v = jsonOf(row.value(i));
                        if (!v) {
                            encodable = false;
                            break;
                        }
                        r.data.insert(row.columnName(i), *v);
                    }
                }
            }
            if (found && encodable) {
                out.records.append(std::move(r));
            } else {
                out.unusable.append({r.kind, r.clientId});
                out.reasons << (found ? QStringLiteral(" cannot be written as JSON; settling it")
                                      : QStringLiteral(" has no row; settling it"));
            }
        }
        return out;
    });
    Read read = co_await reading;
    for (qsizetype i = 0; i < read.unusable.size(); ++i) {
        const auto &[kind, clientId] = read.unusable[i];
        AppLogger::warn(QStringLiteral("sync: ") + kind + u'/' + clientId + read.reasons[i]);
        auto settling = settle(kind, clientId);
        co_await settling;
    }
    co_return read.records;
}

QCoro::Task<> SqlSyncLocalRepository::markSynced(QList<SyncedRevision> records) {
    if (records.isEmpty())
        co_return;
    auto writing = m_db->write([records](Connection &c) {
        auto st = c.cached(QStringLiteral("UPDATE sync_registry SET synced_rev = ? WHERE kind = ? AND client_id = ? AND rev = ?"));
        for (const SyncedRevision &r : records) {
            st->reset();
            st->bindAll({r.rev, r.kind, r.clientId, r.rev});
            st->run();
        }
    });
    co_await writing;
}

QCoro::Task<QHash<QString, LocalVersion>> SqlSyncLocalRepository::localVersionsOf(QList<QPair<QString, QString>> keys) {
    if (keys.isEmpty())
        co_return QHash<QString, LocalVersion>{};
    auto reading = m_db->read([keys](Connection &c) {
        QHash<QString, LocalVersion> out;
        // Bounded chunks: SQLite caps the number of bound parameters of one statement.
        constexpr qsizetype kChunk = 400;
        for (qsizetype from = 0; from < keys.size(); from += kChunk) {
            const qsizetype n = std::min(kChunk, keys.size() - from);
            QStringList pairs;
            QList<SqlValue> args;
            for (qsizetype i = from; i < from + n; ++i) {
                pairs << QStringLiteral("(kind = ? AND client_id = ?)");
                args << keys[i].first << keys[i].second;
            }
            Statement st(c.handle(), QStringLiteral("SELECT kind, client_id, rev, local_updated_at FROM sync_registry WHERE ") +
                                         pairs.join(QStringLiteral(" OR ")));
            st.bindAll(args);
            while (st.step())
                out.insert(db::textFromSql(st.value(0)).value_or(QString()) + u'/' + db::textFromSql(st.value(1)).value_or(QString()),
                           LocalVersion{db::integerFromSql(st.value(2)).value_or(0), timeFrom(st.value(3))});
        }
        return out;
    });
    co_return co_await reading;
}

QCoro::Task<SyncApplyResult> SqlSyncLocalRepository::applyRemote(SyncRecord record) {
    auto applying = applyRemoteAll({std::move(record)});
    const QList<SyncApplyResult> results = co_await applying;
    co_return results.first();
}

QCoro::Task<QList<SyncApplyResult>> SqlSyncLocalRepository::applyRemoteAll(QList<SyncRecord> records) {
    struct Job {
        SyncRecord record;
        QString table;
        QStringList keyValues;
        QString clause;
    };
    QList<SyncApplyResult> results(records.size(), SyncApplyResult::Failed);
    QList<qsizetype> positions;
    QList<Job> jobs;
    QSet<QString> tables{kRegistry};
    for (qsizetype i = 0; i < records.size(); ++i) {
        SyncRecord &record = records[i];
        const std::optional<QString> table = db::SyncTableMap::tableFor(record.kind);
        if (!table) {
            AppLogger::warn(QStringLiteral("sync: unknown kind ") + record.kind + QStringLiteral("; skipping"));
            continue;
        }
        const auto keys = db::SyncTableMap::keyValues(*table, record.clientId);
        const auto where = db::SyncTableMap::whereClause(*table);
        if (!keys || !where)
            continue;
        if (!record.isDeletion() && *table == QStringLiteral("tasks") && !record.data.contains(QStringLiteral("key_suffix")))
            record.data.insert(QStringLiteral("key_suffix"),
                               legacySuffixFor(record.data.value(QStringLiteral("id")).toString(record.clientId)));
        positions << i;
        jobs.append(Job{record, *table, *keys, *where});
        tables.insert(*table);
    }
    if (jobs.isEmpty())
        co_return results;
    struct Done {
        QList<SyncApplyResult> results;
        QStringList errors;
        // Warnings are logged here, on the caller's thread.
        QStringList notes;
    };
    auto writing = m_db->write(
        [jobs](Connection &c) {
            Done done;
            for (const Job &job : jobs) {
                // Each record in a savepoint of its own: a record that cannot be written leaves
                // the database as it was before it, and the page commits once.
                c.exec(QStringLiteral("SAVEPOINT apply_record"));
                try {
                    QStringList notes;
                    done.results << applyOne(c, job.record, job.table, job.keyValues, job.clause, notes);
                    done.notes << notes;
                    done.errors << QString();
                    c.exec(QStringLiteral("RELEASE apply_record"));
                } catch (const std::exception &e) {
                    c.exec(QStringLiteral("ROLLBACK TO apply_record"));
                    c.exec(QStringLiteral("RELEASE apply_record"));
                    done.results << SyncApplyResult::Failed;
                    done.errors << describe(e);
                }
            }
            return done;
        },
        tables);
    const Done done = co_await writing;
    for (const QString &note : done.notes)
        AppLogger::warn(note);
    for (qsizetype j = 0; j < jobs.size(); ++j) {
        results[positions[j]] = done.results[j];
        if (!done.errors[j].isNull())
            AppLogger::warn(QStringLiteral("sync: could not apply ") + jobs[j].record.label() + QStringLiteral(" — ") + done.errors[j]);
    }
    co_return results;
}

QCoro::Task<qint64> SqlSyncLocalRepository::claimAllForOwner() {
    auto writing = m_db->write([](Connection &c) {
        c.execute(QStringLiteral("UPDATE sync_registry SET synced_rev = 0"));
        return db::pendingCount(c);
    }, {kRegistry});
    co_return co_await writing;
}

QCoro::Task<> SqlSyncLocalRepository::settle(QString kind, QString clientId) {
    auto writing = m_db->write([kind, clientId](Connection &c) {
        c.execute(QStringLiteral("UPDATE sync_registry SET synced_rev = rev WHERE kind = ? AND client_id = ?"), {kind, clientId});
    }, {kRegistry});
    co_await writing;
}

} // namespace tovrin

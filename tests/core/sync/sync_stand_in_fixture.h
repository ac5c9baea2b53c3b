#pragma once

#include "core/network/api_client.h"
#include "core/sync/sync_service.h"
#include "support/standin/standin_accounts.h"
#include "support/standin/standin_server.h"
#include "support/standin/standin_sync.h"
#include "sync_fixture.h"

namespace tovrin::test {

// Devices signed in to one account of one stand-in server.
struct SyncAccountFixture {
    SyncAccountFixture() {
        const QJsonObject session = server.accounts().createAccount(QStringLiteral("sync@example.com"), QStringLiteral("password-1"));
        token = session.value(QStringLiteral("accessToken")).toString();
        userId = session.value(QStringLiteral("userId")).toString();
    }

    struct Client {
        std::unique_ptr<SyncDevice> device;
        std::shared_ptr<ApiClient> api;
        std::shared_ptr<SyncRemoteRepository> remote;
        std::shared_ptr<SyncService> service;
        // Its own session's token; empty when it uses the fixture's.
        QString ownToken{};
    };

    // `ownSession`: signed in with a session of its own (the stand-in tells devices apart by it);
    // otherwise with the fixture's token.
    Client device(const QString &name, bool signIn = true, bool ownSession = false) {
        Client c;
        c.device = std::make_unique<SyncDevice>(dir.filePath(name + QStringLiteral(".sqlite")));
        const std::optional<QString> own =
            ownSession ? std::optional<QString>(server.accounts().newSession(userId).value(QStringLiteral("accessToken")).toString())
                       : std::nullopt;
        c.ownToken = own.value_or(QString());
        c.api = std::make_shared<ApiClient>(server.baseUrl(), [this, own]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> t = own ? own : token;
            co_return t;
        });
        c.remote = std::make_shared<SyncApiRepository>(std::make_shared<SyncClient>(c.api));
        c.service = std::make_shared<SyncService>(c.device->local, c.remote);
        if (signIn)
            await(c.service->prepareClaim(userId));
        return c;
    }

    // The account's live records as the devices' rows() give them.
    QMap<QString, QByteArray> serverRows() {
        QMap<QString, QByteArray> out;
        const QHash<QString, QJsonObject> records = server.sync().records(userId);
        for (auto it = records.constBegin(); it != records.constEnd(); ++it) {
            if (it->contains(QStringLiteral("deletedAt")))
                continue;
            // Re-read so that 5 and 5.0 print alike.
            const QByteArray data = QJsonDocument(it->value(QStringLiteral("data")).toObject()).toJson(QJsonDocument::Compact);
            out.insert(it.key(), QJsonDocument::fromJson(data).toJson(QJsonDocument::Compact));
        }
        return out;
    }

    QTemporaryDir dir;
    StandInServer server;
    QString token;
    QString userId;
};

// A record as a client would have pushed it, for the stand-in to file as it is.
inline QJsonObject wire(const QString &kind, const QString &clientId, const QJsonObject &data, const QString &projectId = {},
                 const QJsonValue &rev = 1) {
    QJsonObject r{{QStringLiteral("kind"), kind},
                  {QStringLiteral("clientId"), clientId},
                  {QStringLiteral("rev"), rev},
                  {QStringLiteral("updatedAt"), QStringLiteral("2030-01-01T00:00:00.000Z")},
                  {QStringLiteral("data"), data}};
    if (!projectId.isEmpty())
        r.insert(QStringLiteral("projectId"), projectId);
    return r;
}

// A deletion as a client would have pushed it, made at `deletedAt` (ISO text).
inline QJsonObject wireDeletion(const QString &kind, const QString &clientId, const QString &projectId, const QJsonValue &rev,
                                const QString &deletedAt) {
    QJsonObject r = wire(kind, clientId, {}, projectId, rev);
    r.insert(QStringLiteral("updatedAt"), deletedAt);
    r.insert(QStringLiteral("deletedAt"), deletedAt);
    return r;
}

// A project's data as a client would have pushed it.
inline QJsonObject projectRecordData(const QString &id, const QString &key, const QString &name) {
    return QJsonObject{{QStringLiteral("id"), id},           {QStringLiteral("key"), key},
                       {QStringLiteral("name"), name},       {QStringLiteral("color_value"), 1},
                       {QStringLiteral("status"), QStringLiteral("active")}, {QStringLiteral("next_task_number"), 1},
                       {QStringLiteral("sort_order"), 0},    {QStringLiteral("created_at"), 1700000000},
                       {QStringLiteral("updated_at"), 1700000000}};
}

inline QJsonObject timeBlock(const QString &id, const QString &projectId) {
    return QJsonObject{{QStringLiteral("id"), id},           {QStringLiteral("project_id"), projectId},
                       {QStringLiteral("start_minute"), 540}, {QStringLiteral("end_minute"), 600},
                       {QStringLiteral("weekday_mask"), 31},  {QStringLiteral("starts_on"), 1700000000},
                       {QStringLiteral("created_at"), 1700000000}, {QStringLiteral("updated_at"), 1700000000},
                       {QStringLiteral("ends_on"), QJsonValue::Null}, {QStringLiteral("title"), QJsonValue::Null},
                       {QStringLiteral("reminder_offsets"), QStringLiteral("10,0")}};
}

// Whether a difference between a device and the account for `key` is explained by a listed entry
// naming that record: the account has a version not applied here (waiting, or refused as damaged),
// this device has a change the account never took (set aside, refused), or a project shows a key
// of its own here (only its key differs).
inline bool explained(const SyncHeldEntry &e, const QByteArray &here, const QByteArray &account) {
    switch (e.status) {
    case SyncHeldEntry::Status::Waiting:
    case SyncHeldEntry::Status::Refused:
        return e.incoming;
    case SyncHeldEntry::Status::Quarantined:
    case SyncHeldEntry::Status::Forbidden:
    case SyncHeldEntry::Status::Declined:
        return !e.incoming;
    case SyncHeldEntry::Status::KeyMoved: {
        QJsonObject mine = QJsonDocument::fromJson(here).object();
        QJsonObject theirs = QJsonDocument::fromJson(account).object();
        mine.remove(QStringLiteral("key"));
        theirs.remove(QStringLiteral("key"));
        return e.kind == QStringLiteral("project") && !here.isEmpty() && mine == theirs;
    }
    case SyncHeldEntry::Status::Replaced:
        return false;
    }
    return false;
}

// Two devices of one account and the stand-in, with what the cases check.
class SyncTwoDeviceTest : public ::testing::Test {
public:
    SyncAccountFixture f;

    static SyncOutcome run(SyncAccountFixture::Client &c) { return await(c.service->sync()); }

    // Both devices and the account hold the same rows, and nothing waits.
    void expectConverged(std::initializer_list<SyncAccountFixture::Client *> devices) {
        const QMap<QString, QByteArray> server = f.serverRows();
        for (SyncAccountFixture::Client *c : devices) {
            EXPECT_EQ(c->device->pending(), 0);
            const QMap<QString, QByteArray> rows = c->device->rows();
            for (auto it = server.constBegin(); it != server.constEnd(); ++it)
                EXPECT_EQ(rows.value(it.key()), it.value()) << it.key().toStdString();
            for (auto it = rows.constBegin(); it != rows.constEnd(); ++it)
                EXPECT_TRUE(server.contains(it.key())) << "only on the device: " << it.key().toStdString();
        }
    }

    static bool listed(SyncDevice &d, const QString &kind, const QString &clientId, SyncHeldEntry::Status status) {
        for (const SyncHeldEntry &e : d.held())
            if (e.kind == kind && e.clientId == clientId && e.status == status)
                return true;
        return false;
    }
};

} // namespace tovrin::test

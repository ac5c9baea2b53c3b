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
    };

    Client device(const QString &name, bool signIn = true) {
        Client c;
        c.device = std::make_unique<SyncDevice>(dir.filePath(name + QStringLiteral(".sqlite")));
        c.api = std::make_shared<ApiClient>(server.baseUrl(), [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> t = token;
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

} // namespace tovrin::test

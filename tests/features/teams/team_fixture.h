#pragma once

#include "core/network/api_client.h"
#include "core/sync/sync_status_notifier.h"
#include "features/teams/data/api_team_repository.h"
#include "features/teams/domain/team_service.h"
#include "features/teams/domain/team_usecases.h"
#include "support/coro.h"
#include "support/standin/standin_accounts.h"
#include "support/standin/standin_server.h"
#include "support/standin/standin_teams.h"
#include "support/patience.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

namespace tovrin::test {

// A status the test sets whole: signed in or out, and the last sync time.
class TeamSyncStatus final : public SyncStatusNotifier {
public:
    void signIn(QDateTime lastSynced = QDateTime::currentDateTime()) {
        SyncStatusState next;
        next.activity = SyncActivity::Idle;
        next.email = QStringLiteral("someone@example.com");
        next.lastSyncedAt = lastSynced;
        setState(next);
    }
    void signOut() { setState(SyncStatusState{}); }
    // The stored session has not answered yet, or its read failed: nobody is known to be signed
    // in or out.
    void accountNotRead(SyncAccountRead how = SyncAccountRead::Reading) {
        SyncStatusState next;
        next.accountRead = how;
        setState(next);
    }
    // Another account takes over without a signed-out state in between.
    void switchAccount(const QString &email) {
        SyncStatusState next = state();
        next.activity = SyncActivity::Idle;
        next.email = email;
        setState(next);
    }
    void synced() { signIn(QDateTime::currentDateTime().addSecs(++m_ticks)); }
    // A change of the status that leaves the last sync time as it was.
    void startSyncing() {
        SyncStatusState next = state();
        next.activity = SyncActivity::Syncing;
        setState(next);
    }
    // A whole cycle as the status runs it: syncing, then done; `newTime` false when it ended
    // within the second of the last one (the stored time does not move).
    void completeCycle(bool newTime) {
        SyncStatusState running = state();
        running.activity = SyncActivity::Syncing;
        setState(running);
        SyncStatusState done = state();
        done.activity = SyncActivity::Idle;
        if (newTime)
            done.lastSyncedAt = done.lastSyncedAt.value_or(QDateTime::currentDateTime()).addSecs(1);
        setState(done);
        emit syncCompleted();
    }

private:
    int m_ticks = 0;
};

// One account on the stand-in, with the program's team calls over its own client.
struct TeamAccount {
    QString userId;
    QString email;
    QString token;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<TeamService> service;
};

class TeamFixture : public ::testing::Test {
protected:
    static inline const QString kBase = QStringLiteral("/api/v1/tovrin");
    static inline const QString kMemberships = QStringLiteral("GET /api/v1/tovrin/memberships");
    static inline const QString kWaiting = QStringLiteral("GET /api/v1/tovrin/invites");
    static inline const QString kAcceptToken = QStringLiteral("POST /api/v1/tovrin/invites/accept");
    static inline const QString kAcceptId = QStringLiteral("POST /api/v1/tovrin/invites/:inviteId/accept");
    static inline const QString kPreview = QStringLiteral("GET /api/v1/tovrin/invites/:token");
    static inline const QString kRecipient = QStringLiteral("GET /api/v1/tovrin/invites/:token/recipient");

    TeamAccount account(const QString &email, const std::optional<QString> &name = std::nullopt) {
        const QJsonObject session = server.accounts().createAccount(email, QStringLiteral("password-1"), name);
        TeamAccount a;
        a.userId = session.value(QStringLiteral("userId")).toString();
        a.email = email;
        a.token = session.value(QStringLiteral("accessToken")).toString();
        const QString token = a.token;
        a.api = std::make_shared<ApiClient>(server.baseUrl(), [token]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> t = token;
            co_return t;
        });
        a.service = std::make_shared<TeamService>(std::make_shared<ApiTeamRepository>(std::make_shared<TeamClient>(a.api)));
        return a;
    }

    // The project as the owner's device would have synced it, so the owner may share it.
    void syncProject(const TeamAccount &owner, const QString &projectId, const QString &name) {
        QJsonObject record{{QStringLiteral("kind"), QStringLiteral("project")},
                           {QStringLiteral("clientId"), projectId},
                           {QStringLiteral("rev"), 1},
                           {QStringLiteral("updatedAt"), QStringLiteral("2026-01-01T00:00:00.000Z")},
                           {QStringLiteral("projectId"), projectId},
                           {QStringLiteral("data"), QJsonObject{{QStringLiteral("name"), name}}}};
        await(owner.api->post<QJsonValue>(kBase + QStringLiteral("/sync/push"), true,
                                          QJsonObject{{QStringLiteral("records"), QJsonArray{record}}}));
    }

    // Shares the project with the address and gives the invitation's token.
    QString invite(const TeamAccount &owner, const QString &projectId, const QString &email, ProjectRole role) {
        const TeamResult sent = await(owner.service->invite(email, projectId, QStringLiteral("ignored"), role));
        EXPECT_TRUE(sent.ok()) << sent.error.value_or(QString()).toStdString();
        return server.teams().lastToken(email).value_or(QString());
    }

    void waitForHeld(const QString &route, int count = 1) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount(route) == count; }, kHangLimitMs)) << route.toStdString();
    }

    StandInServer server;
};

} // namespace tovrin::test

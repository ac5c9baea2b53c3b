#include "features/teams/data/release_approval_client.h"

#include "core/network/api_endpoints.h"

namespace tovrin {

QCoro::Task<QJsonObject> ReleaseApprovalClient::pending() {
    auto calling = m_client->get(ApiEndpoints::kBasePath + QStringLiteral("/releases/pending"));
    co_return co_await calling;
}

QCoro::Task<QJsonObject> ReleaseApprovalClient::fetchChain(QString projectId) {
    auto calling = m_client->get(ApiEndpoints::approvalChain(projectId));
    co_return co_await calling;
}

QCoro::Task<QJsonObject> ReleaseApprovalClient::saveChain(QString projectId, QJsonObject body) {
    auto calling = m_client->put(ApiEndpoints::approvalChain(projectId), std::move(body));
    co_return co_await calling;
}

QCoro::Task<QJsonObject> ReleaseApprovalClient::fetchReleases(QString projectId) {
    auto calling = m_client->get(ApiEndpoints::projectReleases(projectId));
    co_return co_await calling;
}

QCoro::Task<QJsonObject> ReleaseApprovalClient::request(QString projectId, QString projectName, QString releaseNotes,
                                                        QString versionId, QString versionName) {
    QJsonObject body;
    body.insert(QStringLiteral("versionId"), versionId);
    body.insert(QStringLiteral("versionName"), versionName);
    body.insert(QStringLiteral("projectName"), projectName);
    body.insert(QStringLiteral("releaseNotes"), releaseNotes);
    auto calling = m_client->post(ApiEndpoints::projectReleases(projectId), true, body);
    co_return co_await calling;
}

QCoro::Task<QJsonObject> ReleaseApprovalClient::fetchRelease(QString approvalId) {
    auto calling = m_client->get(ApiEndpoints::release(approvalId));
    co_return co_await calling;
}

QCoro::Task<void> ReleaseApprovalClient::cancel(QString approvalId) {
    auto calling = m_client->remove<void>(ApiEndpoints::release(approvalId));
    co_await calling;
}

QCoro::Task<QJsonObject> ReleaseApprovalClient::decide(QString approvalId, QString verdictName, std::optional<QString> reason) {
    QJsonObject body{{QStringLiteral("verdict"), verdictName}};
    if (reason)
        body.insert(QStringLiteral("reason"), *reason);
    auto calling = m_client->post(ApiEndpoints::releaseDecision(approvalId), true, body);
    co_return co_await calling;
}

} // namespace tovrin

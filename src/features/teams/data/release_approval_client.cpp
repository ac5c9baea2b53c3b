/*
 * Makes the HTTP calls for release approvals and returns the replies undecoded, leaving their
 * meaning to the caller. Plain reads and the cancellation use ApiClient's own helpers. Request and
 * decide write their bodies with JsonFields::ordered and go through sendOrderedBody, which throws
 * ApiFormatError if the reply is not a JSON object. The two chain calls instead exchange raw
 * bytes.
 */
#include "features/teams/data/release_approval_client.h"

#include "core/network/api_endpoints.h"
#include "features/teams/data/ordered_body.h"
#include "features/teams/domain/json_fields.h"

namespace tovrin {

QCoro::Task<QJsonObject> ReleaseApprovalClient::pending() {
    auto calling = m_client->get(ApiEndpoints::kBasePath + QStringLiteral("/releases/pending"));
    co_return co_await calling;
}

// The reply is handed on as received, without being parsed into an object here; the caller has to
// decode the bytes.
QCoro::Task<QByteArray> ReleaseApprovalClient::fetchChain(QString projectId) {
    auto calling = m_client->sendForText(ApiRequest{"GET", ApiEndpoints::approvalChain(projectId), {}, std::nullopt, true, true});
    co_return co_await calling;
}

// The body must already be serialized, since it is sent exactly as given to the same path that
// fetchChain reads.
QCoro::Task<QByteArray> ReleaseApprovalClient::saveChain(QString projectId, QByteArray body) {
    auto calling = m_client->sendForText(ApiRequest{"PUT", ApiEndpoints::approvalChain(projectId), {}, std::move(body), true, true});
    co_return co_await calling;
}

QCoro::Task<QJsonObject> ReleaseApprovalClient::fetchReleases(QString projectId) {
    auto calling = m_client->get(ApiEndpoints::projectReleases(projectId));
    co_return co_await calling;
}

QCoro::Task<QJsonObject> ReleaseApprovalClient::request(QString projectId, QString projectName, QString releaseNotes,
                                                        QString versionId, QString versionName) {
    // The order of this list is the order of the members in the body, so it must not be
    // rearranged. The project id is not among them because it is part of the path.
    const QByteArray body = JsonFields::ordered({{QStringLiteral("versionId"), versionId},
                                                 {QStringLiteral("versionName"), versionName},
                                                 {QStringLiteral("projectName"), projectName},
                                                 {QStringLiteral("releaseNotes"), releaseNotes}});
    auto calling = sendOrderedBody(*m_client, "POST", ApiEndpoints::projectReleases(projectId), body);
    co_return co_await calling;
}

QCoro::Task<QJsonObject> ReleaseApprovalClient::fetchRelease(QString approvalId) {
    auto calling = m_client->get(ApiEndpoints::release(approvalId));
    co_return co_await calling;
}

// No reply is decoded; completion of the task is the only result, and a failure arrives as an
// exception.
QCoro::Task<void> ReleaseApprovalClient::cancel(QString approvalId) {
    auto calling = m_client->remove<void>(ApiEndpoints::release(approvalId));
    co_await calling;
}

QCoro::Task<QJsonObject> ReleaseApprovalClient::decide(QString approvalId, QString verdictName, std::optional<QString> reason) {
    JsonFields::OrderedMembers body{{QStringLiteral("verdict"), verdictName}};
    // Without a reason the body holds the verdict alone; the member is left out and not sent as
    // null. An empty string that is present is still sent.
    if (reason)
        body.append({QStringLiteral("reason"), *reason});
    auto calling = sendOrderedBody(*m_client, "POST", ApiEndpoints::releaseDecision(approvalId), JsonFields::ordered(body));
    co_return co_await calling;
}

} // namespace tovrin

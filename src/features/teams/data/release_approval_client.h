#pragma once

#include "core/network/api_client.h"

#include <memory>

namespace tovrin {

// The HTTP side of release approvals, through the main client; every id that stands in a path
// is percent-encoded as one segment (a release id can come from an app link).
class ReleaseApprovalClient {
public:
    explicit ReleaseApprovalClient(std::shared_ptr<ApiClient> client) : m_client(std::move(client)) {}

    QCoro::Task<QJsonObject> pending();
    QCoro::Task<QJsonObject> fetchChain(QString projectId);
    // `body` as ReleaseApprovalReplies::chainBody writes it.
    QCoro::Task<QJsonObject> saveChain(QString projectId, QByteArray body);
    QCoro::Task<QJsonObject> fetchReleases(QString projectId);
    QCoro::Task<QJsonObject> request(QString projectId, QString projectName, QString releaseNotes, QString versionId,
                                     QString versionName);
    QCoro::Task<QJsonObject> fetchRelease(QString approvalId);
    QCoro::Task<void> cancel(QString approvalId);
    QCoro::Task<QJsonObject> decide(QString approvalId, QString verdictName, std::optional<QString> reason);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace tovrin

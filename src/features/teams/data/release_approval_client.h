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
    // The chain's replies as written: a step of an unknown kind goes back as it came.
    QCoro::Task<QByteArray> fetchChain(QString projectId);
    // `body` as ReleaseApprovalReplies::chainBody writes it.
    QCoro::Task<QByteArray> saveChain(QString projectId, QByteArray body);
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

#pragma once

#include "core/network/api_client.h"
#include "features/repos/domain/github_repository.h"

#include <memory>

namespace tovrin {

// The bridge's calls on the main server client. Replies are read leniently (a missing value
// takes its default) but strictly typed: a value of the wrong JSON type fails the call with
// ApiFormatError, a top level of the wrong shape is GitHubException(server, "unexpected shape").
// Owner, name and sha are checked before they become path segments.
class GitHubClient {
public:
    explicit GitHubClient(std::shared_ptr<ApiClient> api);

    QCoro::Task<QList<InstalledGitHubRepository>> fetchInstalledRepositories();
    QCoro::Task<QUrl> startInstallation();
    QCoro::Task<QUrl> recoverInstallation();
    QCoro::Task<GitHubRepoInfo> fetchRepo(QString owner, QString name);
    QCoro::Task<QList<RepoCommit>> fetchCommits(QString branch, QString owner, QString name, int page,
                                                std::optional<QDateTime> since);
    QCoro::Task<QStringList> fetchBranches(QString owner, QString name);
    QCoro::Task<CommitDetail> fetchCommit(QString owner, QString name, QString sha);

    // The "since" text: UTC, milliseconds, "Z".
    static QString sinceText(const QDateTime &since);
    static GitHubFailure failureFor(const ApiFailure &failure);
    // From "retry-after" (seconds) or "x-ratelimit-reset" (Unix seconds), whichever is later;
    // nothing when the reply names neither.
    static std::optional<QDateTime> retryAtFor(const ApiFailure &failure, const QDateTime &now);

private:
    enum class Shape { Object, List };
    QCoro::Task<QJsonValue> get(QString path, ApiQuery query, Shape shape);
    QCoro::Task<QUrl> installAddress(QString path);

    std::shared_ptr<ApiClient> m_api;
};

class GitHubApiRepository final : public GitHubRepository {
public:
    explicit GitHubApiRepository(std::shared_ptr<GitHubClient> client) : m_client(std::move(client)) {}

    QCoro::Task<QList<InstalledGitHubRepository>> fetchInstalledRepositories() override {
        return m_client->fetchInstalledRepositories();
    }
    QCoro::Task<QUrl> startInstallation() override { return m_client->startInstallation(); }
    QCoro::Task<QUrl> recoverInstallation() override { return m_client->recoverInstallation(); }
    QCoro::Task<GitHubRepoInfo> fetchRepo(QString owner, QString name) override {
        return m_client->fetchRepo(std::move(owner), std::move(name));
    }
    QCoro::Task<QList<RepoCommit>> fetchCommits(QString branch, QString owner, QString name, int page,
                                                std::optional<QDateTime> since) override {
        return m_client->fetchCommits(std::move(branch), std::move(owner), std::move(name), page, std::move(since));
    }
    QCoro::Task<QStringList> fetchBranches(QString owner, QString name) override {
        return m_client->fetchBranches(std::move(owner), std::move(name));
    }
    QCoro::Task<CommitDetail> fetchCommit(QString owner, QString name, QString sha) override {
        return m_client->fetchCommit(std::move(owner), std::move(name), std::move(sha));
    }

private:
    std::shared_ptr<GitHubClient> m_client;
};

} // namespace tovrin

#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace tovrin {

// In declaration order.
enum class GitHubFailure { unauthorized, notFound, rateLimited, network, server };

QString gitHubFailureName(GitHubFailure kind);

// The only failure the bridge lets through; the kind selects the user's sentence.
class GitHubException : public std::exception {
public:
    explicit GitHubException(GitHubFailure kind, std::optional<QString> message = std::nullopt);

    GitHubFailure kind() const { return m_kind; }
    const std::optional<QString> &message() const { return m_message; }
    // When the bridge said asking again makes sense (its retry-after, or the rate limit's reset).
    const std::optional<QDateTime> &retryAt() const { return m_retryAt; }
    GitHubException &withRetryAt(std::optional<QDateTime> at) {
        m_retryAt = std::move(at);
        return *this;
    }
    // "GitHubException(notFound: gone)".
    QString toString() const;
    // "GitHubException(notFound)": the kind only, since the message is often the bridge's text
    // and what() is what a log line shows.
    const char *what() const noexcept override { return m_what.constData(); }

private:
    GitHubFailure m_kind;
    std::optional<QString> m_message;
    std::optional<QDateTime> m_retryAt;
    QByteArray m_what;
};

// A repository the GitHub App may read.
struct InstalledGitHubRepository {
    QString owner;
    QString name;
    bool isPrivate = false;
    // The login of the account that installed the App.
    QString accountLogin;
    bool isOrganization = false;

    QString fullName() const { return owner + QLatin1Char('/') + name; }
    bool operator==(const InstalledGitHubRepository &) const = default;
};

struct GitHubRepoInfo {
    QString ownerLogin;
    QString name;
    QString defaultBranch;
    bool operator==(const GitHubRepoInfo &) const = default;
};

struct RepoCommit {
    QString sha;
    QString message;
    // Local time.
    QDateTime date;
    std::optional<QString> authorName;
    std::optional<QString> url;

    // The same commit: equal shas.
    bool operator==(const RepoCommit &other) const { return sha == other.sha; }
};

struct CommitFileChange {
    QString fileName;
    // As the bridge sends it ("modified", "removed", ...).
    QString status;
    qint64 additions = 0;
    qint64 deletions = 0;
    std::optional<QString> previousFileName;
    // The file's unified diff; absent for removed, binary or very large files.
    std::optional<QString> patch;
    bool operator==(const CommitFileChange &) const = default;
};

struct CommitDetail {
    QString sha;
    QString message;
    std::optional<QString> authorName;
    QDateTime date;
    qint64 additions = 0;
    qint64 deletions = 0;
    QList<CommitFileChange> files;

    QString shortSha() const { return sha.size() >= 8 ? sha.left(7) : sha; }
};

// The account server's GitHub bridge. Failures of the server arrive as GitHubException; a reply
// field of the wrong JSON type fails the call with ApiFormatError.
class GitHubRepository {
public:
    virtual ~GitHubRepository() = default;

    virtual QCoro::Task<QList<InstalledGitHubRepository>> fetchInstalledRepositories() = 0;
    // An https address to open in the browser.
    virtual QCoro::Task<QUrl> startInstallation() = 0;
    virtual QCoro::Task<QUrl> recoverInstallation() = 0;
    virtual QCoro::Task<GitHubRepoInfo> fetchRepo(QString owner, QString name) = 0;
    // One page (from 1) of at most 100 commits, newest first; `since` is a lower time bound.
    virtual QCoro::Task<QList<RepoCommit>> fetchCommits(QString branch, QString owner, QString name, int page,
                                                        std::optional<QDateTime> since) = 0;
    // The first 100 branch names.
    virtual QCoro::Task<QStringList> fetchBranches(QString owner, QString name) = 0;
    virtual QCoro::Task<CommitDetail> fetchCommit(QString owner, QString name, QString sha) = 0;
};

} // namespace tovrin

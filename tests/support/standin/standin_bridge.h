#pragma once

#include "support/standin/standin_server.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <variant>

namespace tovrin::test {

// The GitHub bridge routes of the stand-in server: repositories, their branches and commits
// (newest first), kept in "github.json" of the data folder when there is one. Every bridge
// route needs a signed-in account. Commits are added by tests (addCommit) or, for the
// tovrin-standin-server program, by the unauthenticated loopback routes
//   POST /standin/github/repositories                 {"owner", "name", "defaultBranch"?, "private"?}
//   POST /standin/github/repositories/:owner/:name/commits
//        {"message", "branch"?, "author"?, "date"? (ISO 8601), "sha"?, "files"? (bridge form)}
// which answer {"sha"}. An unknown repository or branch is 404; a refusal set per repository
// answers its routes with that status (a 403 with or without "x-ratelimit-remaining: 0", 429).
class StandInBridge {
public:
    static inline const QString kRepositoriesRoute = QStringLiteral("GET /api/v1/tovrin/github/repositories");
    static inline const QString kInstallStartRoute = QStringLiteral("POST /api/v1/tovrin/github/install/start");
    static inline const QString kInstallRecoverRoute = QStringLiteral("POST /api/v1/tovrin/github/install/recover");
    static inline const QString kRepositoryRoute = QStringLiteral("GET /api/v1/tovrin/github/repositories/:owner/:name");
    static inline const QString kCommitsRoute =
        QStringLiteral("GET /api/v1/tovrin/github/repositories/:owner/:name/commits");
    static inline const QString kBranchesRoute =
        QStringLiteral("GET /api/v1/tovrin/github/repositories/:owner/:name/branches");
    static inline const QString kCommitRoute =
        QStringLiteral("GET /api/v1/tovrin/github/repositories/:owner/:name/commits/:sha");
    static inline const QString kAddRepositoryRoute = QStringLiteral("POST /standin/github/repositories");
    static inline const QString kAddCommitRoute = QStringLiteral("POST /standin/github/repositories/:owner/:name/commits");
    // What the installation page would send the browser to when it is done.
    static inline const QString kConnectedLink = QStringLiteral("tovrin://github/connected");

    StandInBridge(StandInServer &server, const QString &dataDir);

    struct Commit {
        QString sha;
        QString message;
        std::optional<QString> authorName;
        QDateTime date;
        // Entries in the bridge's form; empty gives one generated file with a patch.
        QJsonArray files;
    };

    void addRepository(const QString &owner, const QString &name, const QString &defaultBranch = QStringLiteral("main"),
                       bool isPrivate = false);
    // A branch starting with the commits of `from` (empty: no commits).
    void addBranch(const QString &owner, const QString &name, const QString &branch, const QString &from = {});
    // On top of the branch (created when missing). An empty sha gets a made-up 40-digit one; an
    // invalid date is now. Returns the sha.
    QString addCommit(const QString &owner, const QString &name, const QString &branch, Commit commit);
    // Its commits move to `to`; a renamed default branch stays the default under its new name.
    void renameBranch(const QString &owner, const QString &name, const QString &from, const QString &to);
    void removeBranch(const QString &owner, const QString &name, const QString &branch);
    void removeRepository(const QString &owner, const QString &name);
    // n commits "<prefix> 1" … "<prefix> n" at once, the last one newest.
    void addCommits(const QString &owner, const QString &name, const QString &branch, int n, const QString &prefix);

    struct Refusal {
        int status = 403;
        // The value of "x-ratelimit-remaining", when the reply carries it.
        std::optional<QString> rateLimitRemaining;
        // Answered instead of the error body (a malformed reply with status 200, say).
        std::optional<QByteArray> body{};
    };
    void refuse(const QString &owner, const QString &name, Refusal refusal);
    void stopRefusing(const QString &owner, const QString &name);

    // Called with the return link each time an installation is started or recovered.
    void setReturnLinkSink(std::function<void(const QString &)> sink) { m_returnLinkSink = std::move(sink); }
    int installStarts() const { return m_installStarts; }

private:
    struct Repository {
        QString owner;
        QString name;
        QString defaultBranch;
        bool isPrivate = false;
        // Branch name to its commits, newest first.
        std::map<QString, QList<Commit>> branches;
    };

    StandInReply repositories(const StandInRequest &request);
    StandInReply install(const StandInRequest &request, const QString &page);
    StandInReply repository(const StandInRequest &request);
    StandInReply commits(const StandInRequest &request);
    StandInReply branches(const StandInRequest &request);
    StandInReply commit(const StandInRequest &request);
    StandInReply addRepositoryRoute(const StandInRequest &request);
    StandInReply addCommitRoute(const StandInRequest &request);
    // The repository the request names, or the reply to give instead.
    std::variant<Repository *, StandInReply> reach(const StandInRequest &request);
    static QJsonObject commitJson(const Repository &repository, const Commit &commit);
    void load();
    void save() const;

    StandInServer &m_server;
    QString m_file;
    std::map<QString, Repository> m_repositories; // by "owner/name"
    QHash<QString, Refusal> m_refusals;
    std::function<void(const QString &)> m_returnLinkSink;
    int m_installStarts = 0;
    qint64 m_made = 0;
};

} // namespace tovrin::test

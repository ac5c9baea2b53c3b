#pragma once

#include "core/db/tables/commit_links_table.h"
#include "core/db/tables/repo_connections_table.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <optional>

namespace tovrin {

// In declaration order; the names are the stored names.
enum class RepoConnectionStatus { connected, needsReconnect, expired };
enum class CommitAction { close, link };
// Only `message` is produced here; the other two are read back from rows other programs wrote.
enum class CommitReferenceSource { message, branch, pullRequestTitle };

QString repoConnectionStatusName(RepoConnectionStatus status);
QString commitActionName(CommitAction action);
QString commitReferenceSourceName(CommitReferenceSource source);
// A name that matches no value reads as needsReconnect / link / message.
RepoConnectionStatus repoConnectionStatusFromName(const QString &name);
CommitAction commitActionFromName(const QString &name);
CommitReferenceSource commitReferenceSourceFromName(const QString &name);

// One GitHub repository known on this device: the project it feeds, the branch read, and the
// cursor of the read (the newest commit already read).
struct RepoConnection {
    QString id;
    QString owner;
    QString name;
    QString defaultBranch;
    std::optional<QString> trackedBranch;
    RepoConnectionStatus status = RepoConnectionStatus::connected;
    std::optional<QString> projectId;
    std::optional<QDateTime> tokenExpiresAt;
    std::optional<QString> lastSyncedSha;
    std::optional<QDateTime> lastSyncedAt;
    QDateTime createdAt;
    QDateTime updatedAt;

    QString fullName() const { return owner + QLatin1Char('/') + name; }
    // The tracked branch, else the default one.
    QString branch() const { return trackedBranch.value_or(defaultBranch); }

    struct Changes {
        std::optional<QString> defaultBranch{};
        std::optional<QString> trackedBranch{};
        std::optional<RepoConnectionStatus> status{};
        std::optional<QString> projectId{};
        std::optional<QString> lastSyncedSha{};
        std::optional<QDateTime> lastSyncedAt{};
        // A clear flag wins over a value given for the same field.
        bool clearTrackedBranch = false;
        bool clearTokenExpiry = false;
        bool clearCursor = false;
    };
    // Id, owner, name and creation time never change; the project cannot be cleared here.
    RepoConnection copyWith(const QDateTime &updatedAt, const Changes &changes) const;

    static RepoConnection fromRecord(const db::RepoConnectionRecord &record);
    // Every column present; absent values are written as NULL.
    db::RepoConnectionsCompanion toCompanion() const;

    bool operator==(const RepoConnection &) const = default;
};

// One commit naming one task, recorded through one connection; written once, never updated.
struct CommitLink {
    QString id;
    QString repoConnectionId;
    QString taskId;
    QString sha;
    QString taskKey;
    std::optional<QString> branch;
    CommitAction action = CommitAction::link;
    CommitReferenceSource source = CommitReferenceSource::message;
    QString message;
    std::optional<QString> authorName;
    std::optional<QString> url;
    QDateTime authoredAt;
    QDateTime createdAt;

    // The most of a commit message a link keeps: the subject and the start of the body, far
    // below what a synced text may hold. The commit page fetches the whole message.
    static constexpr qsizetype kMessageBound = 8000;
    static QString idFor(const QString &connectionId, const QString &sha, const QString &taskId);
    // The message itself when it fits, else its first kMessageBound - 1 characters (never half a
    // character pair) and "…".
    static QString boundedMessage(const QString &message);
    // The first 7 characters of a sha of 8 or more, else the sha.
    QString shortSha() const;
    // The message's first line, trimmed.
    QString subject() const;

    static CommitLink fromRecord(const db::CommitLinkRecord &record);
    db::CommitLinksCompanion toCompanion() const;

    bool operator==(const CommitLink &) const = default;
};

// A task key found in a commit message: normalised key, what the commit does to the task, and
// where the key was found.
struct CommitReference {
    QString key;
    CommitAction action = CommitAction::close;
    CommitReferenceSource source = CommitReferenceSource::message;

    // The part of the key before the first "-".
    QString projectKey() const { return key.section(QLatin1Char('-'), 0, 0); }
    // "CommitReference(TVK-1, close, message)".
    QString toString() const;

    bool operator==(const CommitReference &) const = default;
};

size_t qHash(const CommitReference &reference, size_t seed = 0);

} // namespace tovrin

#pragma once

#include <QString>

namespace tovrin {

// Paths of the server calls that carry parameters. Every argument is percent-encoded as one
// path segment here, so callers pass names and tokens as they are (an invitation token with
// "/" or "+" stays inside its segment). Ids take letters, digits, "-" and "_" only. An argument
// that cannot be a segment (empty, "." or "..", an id with other characters) throws a notFound
// ApiFailure before any request is built. Fixed paths are written out by their callers under
// kBasePath.
class ApiEndpoints {
public:
    static inline const QString kBasePath = QStringLiteral("/api/v1/tovrin");

    static QString githubRepository(const QString &owner, const QString &name);
    static QString githubRepositoryCommits(const QString &owner, const QString &name);
    static QString githubRepositoryBranches(const QString &owner, const QString &name);
    static QString githubCommit(const QString &owner, const QString &name, const QString &sha);
    static QString acceptPendingInvite(const QString &inviteId);
    static QString invitePreview(const QString &token);
    static QString inviteRecipient(const QString &token);
    static QString projectMembers(const QString &projectId);
    static QString projectMember(const QString &projectId, const QString &memberId);
    static QString projectInvites(const QString &projectId);
    static QString projectInvite(const QString &projectId, const QString &inviteId);
    static QString projectTransfer(const QString &projectId, const QString &memberId);
    static QString approvalChain(const QString &projectId);
    static QString projectReleases(const QString &projectId);
    static QString release(const QString &releaseId);
    static QString releaseDecision(const QString &releaseId);

    // One path segment, percent-encoded (everything but unreserved characters).
    static QString segment(const QString &value);
    // An id as one path segment.
    static QString idSegment(const QString &id);
};

} // namespace tovrin

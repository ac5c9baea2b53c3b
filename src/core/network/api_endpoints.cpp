/*
 * Builds the server paths of the calls, from kBasePath down to the last segment. Values from
 * callers pass through segment(), which escapes them, or idSegment(), which admits a narrow set of
 * characters; either throws a notFound failure before there is a path to request. Longer paths
 * extend shorter ones, so a check made in the shorter method covers them as well.
 */
#include "core/network/api_endpoints.h"

#include "core/network/api_failure.h"

#include <QRegularExpression>
#include <QUrl>

namespace tovrin {
namespace {

// Adds the parts as they are, so they must be fixed words or already checked: a slash inside one
// would start another segment.
QString join(std::initializer_list<QString> parts) {
    QString path = ApiEndpoints::kBasePath;
    for (const QString &part : parts)
        path += QLatin1Char('/') + part;
    return path;
}

} // namespace

QString ApiEndpoints::segment(const QString &value) {
    // Qt decodes "%2E" again before sending, so a segment of dots cannot be escaped: a URL
    // resolver would read it as "this folder" or "the folder above". Refused before any request,
    // as the thing it names cannot exist.
    if (value.isEmpty() || value == QStringLiteral(".") || value == QStringLiteral(".."))
        throw ApiFailure(ApiFailureKind::notFound);
    // Escapes the slash and other reserved characters, so "a/b" becomes "a%2Fb" and remains one
    // segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Stricter than segment(): an id that is empty, has 129 characters or contains a slash, dot or
// percent sign is refused. The accepted letters, digits, "_" and "-" need no escaping, so the id
// is returned unchanged.
QString ApiEndpoints::idSegment(const QString &id) {
    static const QRegularExpression idCharacters(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    if (!idCharacters.match(id).hasMatch())
        throw ApiFailure(ApiFailureKind::notFound);
    return id;
}

// Uses segment() because repository names may contain dots, which idSegment() would refuse: "octo"
// and "my.app" end in "/github/repositories/octo/my.app".
QString ApiEndpoints::githubRepository(const QString &owner, const QString &name) {
    return join({QStringLiteral("github"), QStringLiteral("repositories"), segment(owner), segment(name)});
}

QString ApiEndpoints::githubRepositoryCommits(const QString &owner, const QString &name) {
    return githubRepository(owner, name) + QStringLiteral("/commits");
}

QString ApiEndpoints::githubRepositoryBranches(const QString &owner, const QString &name) {
    return githubRepository(owner, name) + QStringLiteral("/branches");
}

QString ApiEndpoints::githubCommit(const QString &owner, const QString &name, const QString &sha) {
    return githubRepositoryCommits(owner, name) + QLatin1Char('/') + segment(sha);
}

// Takes an id, whereas invitePreview() puts a token in the same position, so a token containing a
// dot would be refused here.
QString ApiEndpoints::acceptPendingInvite(const QString &inviteId) {
    return join({QStringLiteral("invites"), idSegment(inviteId), QStringLiteral("accept")});
}

QString ApiEndpoints::invitePreview(const QString &token) { return join({QStringLiteral("invites"), segment(token)}); }

QString ApiEndpoints::inviteRecipient(const QString &token) {
    return invitePreview(token) + QStringLiteral("/recipient");
}

QString ApiEndpoints::projectMembers(const QString &projectId) {
    return join({QStringLiteral("projects"), idSegment(projectId), QStringLiteral("members")});
}

QString ApiEndpoints::projectMember(const QString &projectId, const QString &memberId) {
    return projectMembers(projectId) + QLatin1Char('/') + idSegment(memberId);
}

QString ApiEndpoints::projectInvites(const QString &projectId) {
    return join({QStringLiteral("projects"), idSegment(projectId), QStringLiteral("invites")});
}

QString ApiEndpoints::projectInvite(const QString &projectId, const QString &inviteId) {
    return projectInvites(projectId) + QLatin1Char('/') + idSegment(inviteId);
}

// The member comes last: "p1" and "m2" end in "/projects/p1/transfer/m2".
QString ApiEndpoints::projectTransfer(const QString &projectId, const QString &memberId) {
    return join({QStringLiteral("projects"), idSegment(projectId), QStringLiteral("transfer"), idSegment(memberId)});
}

QString ApiEndpoints::approvalChain(const QString &projectId) {
    return join({QStringLiteral("projects"), idSegment(projectId), QStringLiteral("approval-chain")});
}

QString ApiEndpoints::projectReleases(const QString &projectId) {
    return join({QStringLiteral("projects"), idSegment(projectId), QStringLiteral("releases")});
}

QString ApiEndpoints::release(const QString &releaseId) { return join({QStringLiteral("releases"), idSegment(releaseId)}); }

// The id is checked inside release().
QString ApiEndpoints::releaseDecision(const QString &releaseId) { return release(releaseId) + QStringLiteral("/decision"); }

} // namespace tovrin

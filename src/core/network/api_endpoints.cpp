#include "core/network/api_endpoints.h"

#include <QUrl>

namespace tovrin {
namespace {

QString join(std::initializer_list<QString> parts) {
    QString path = ApiEndpoints::kBasePath;
    for (const QString &part : parts)
        path += QLatin1Char('/') + part;
    return path;
}

} // namespace

QString ApiEndpoints::segment(const QString &value) {
    // "." and ".." stay plain under percent-encoding, and a URL resolver would read them as
    // "this folder" and "the folder above".
    if (value == QStringLiteral(".") || value == QStringLiteral(".."))
        return QString(value).replace(u'.', QStringLiteral("%2E"));
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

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

QString ApiEndpoints::acceptPendingInvite(const QString &inviteId) {
    return join({QStringLiteral("invites"), segment(inviteId), QStringLiteral("accept")});
}

QString ApiEndpoints::invitePreview(const QString &token) { return join({QStringLiteral("invites"), segment(token)}); }

QString ApiEndpoints::inviteRecipient(const QString &token) {
    return invitePreview(token) + QStringLiteral("/recipient");
}

QString ApiEndpoints::projectMembers(const QString &projectId) {
    return join({QStringLiteral("projects"), segment(projectId), QStringLiteral("members")});
}

QString ApiEndpoints::projectMember(const QString &projectId, const QString &memberId) {
    return projectMembers(projectId) + QLatin1Char('/') + segment(memberId);
}

QString ApiEndpoints::projectInvites(const QString &projectId) {
    return join({QStringLiteral("projects"), segment(projectId), QStringLiteral("invites")});
}

QString ApiEndpoints::projectInvite(const QString &projectId, const QString &inviteId) {
    return projectInvites(projectId) + QLatin1Char('/') + segment(inviteId);
}

QString ApiEndpoints::projectTransfer(const QString &projectId, const QString &memberId) {
    return join({QStringLiteral("projects"), segment(projectId), QStringLiteral("transfer"), segment(memberId)});
}

QString ApiEndpoints::approvalChain(const QString &projectId) {
    return join({QStringLiteral("projects"), segment(projectId), QStringLiteral("approval-chain")});
}

QString ApiEndpoints::projectReleases(const QString &projectId) {
    return join({QStringLiteral("projects"), segment(projectId), QStringLiteral("releases")});
}

QString ApiEndpoints::release(const QString &releaseId) { return join({QStringLiteral("releases"), segment(releaseId)}); }

QString ApiEndpoints::releaseDecision(const QString &releaseId) { return release(releaseId) + QStringLiteral("/decision"); }

} // namespace tovrin

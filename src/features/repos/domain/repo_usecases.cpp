/*
 * Turns free text into an owner and name pair fit for use in a request path, checks commit ids,
 * and picks the sentence for a failed bridge call or sync. Everything is static and works only on
 * its arguments and the constant patterns below. Parsing strips the address down to its path first
 * and validates the two segments last, so the character rules apply to what is returned. The
 * installation message handles one special case and leaves the others to the sync message.
 */
#include "features/repos/domain/repo_usecases.h"

#include <QRegularExpression>

namespace tovrin {

namespace {

const QRegularExpression kSegment(QStringLiteral("^[A-Za-z0-9._-]+$"));
const QRegularExpression kSha(QStringLiteral("^[0-9a-f]{7,64}$"));
const QRegularExpression kSshPrefix(QStringLiteral("^git@[^:]+:"));
const QRegularExpression kWebPrefix(QStringLiteral("^https?://[^/]+/"));
const QRegularExpression kGitSuffix(QStringLiteral("\\.git$"));

} // namespace

bool RepoUsecases::isValidSegment(const QString &text) {
    return text != QLatin1String(".") && text != QLatin1String("..") && kSegment.match(text).hasMatch();
}

bool RepoUsecases::isValidSha(const QString &sha) { return kSha.match(sha).hasMatch(); }

std::optional<RepositoryName> RepoUsecases::parseRepository(const QString &text) {
    QString rest = text.trimmed();
    if (rest.isEmpty())
        return std::nullopt;
    rest.remove(kSshPrefix);
    rest.remove(kWebPrefix);
    rest.remove(kGitSuffix);
    // Empty parts are skipped, so "/acme//app/" still gives "acme" and "app". Segments after the
    // second are ignored, which is how the address of a page inside a repository is accepted.
    const QStringList segments = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 2)
        return std::nullopt;
    RepositoryName parsed{segments.at(0), segments.at(1)};
    // "." and ".." would move the request elsewhere on the server.
    if (!isValidSegment(parsed.owner) || !isValidSegment(parsed.name))
        return std::nullopt;
    return parsed;
}

bool RepoUsecases::needsAttention(const RepoConnection &connection) {
    return connection.status != RepoConnectionStatus::connected || !connection.projectId;
}

QString RepoUsecases::installationFailureMessage(GitHubFailure kind, const std::optional<QString> &message) {
    // The match depends on the server's exact wording and letter case; if that text changes, the
    // general server sentence is shown instead.
    if (kind == GitHubFailure::server && message && message->contains(QLatin1String("authentication is not configured")))
        return QStringLiteral("GitHub App setup is incomplete on the Tovrin server. Add its GitHub secrets and redeploy.");
    return syncFailureMessage(kind);
}

QString RepoUsecases::syncFailureMessage(GitHubFailure kind) {
    switch (kind) {
    case GitHubFailure::unauthorized:
        return QStringLiteral("GitHub App access was removed. Reinstall it or update its repository access.");
    case GitHubFailure::notFound:
        return QStringLiteral("That repository is no longer available to the GitHub App.");
    case GitHubFailure::rateLimited:
        return QStringLiteral("GitHub is rate limiting. It will retry on its own.");
    case GitHubFailure::network:
        return QStringLiteral("No connection. Commits will sync later.");
    // Leaves the switch for the sentence below, which also answers for a value outside the
    // enumerators.
    case GitHubFailure::server:
        break;
    }
    return QStringLiteral("GitHub is having trouble. It will retry.");
}

} // namespace tovrin

/*
 * Gives each GitHub failure kind a fixed name and builds the texts of GitHubException from it.
 */
#include "features/repos/domain/github_repository.h"

namespace tovrin {

QString gitHubFailureName(GitHubFailure kind) {
    switch (kind) {
    case GitHubFailure::unauthorized:
        return QStringLiteral("unauthorized");
    case GitHubFailure::notFound:
        return QStringLiteral("notFound");
    case GitHubFailure::rateLimited:
        return QStringLiteral("rateLimited");
    case GitHubFailure::network:
        return QStringLiteral("network");
    case GitHubFailure::server:
        break;
    }
    // Also covers a value outside the enumeration, so a name is always returned.
    return QStringLiteral("server");
}

// The bytes in m_what name only the kind, as in "GitHubException(network)"; the optional message
// appears in toString alone.
GitHubException::GitHubException(GitHubFailure kind, std::optional<QString> message)
    : m_kind(kind), m_message(std::move(message)),
      m_what((QStringLiteral("GitHubException(") + gitHubFailureName(kind) + QLatin1Char(')')).toUtf8()) {}

QString GitHubException::toString() const {
    return QStringLiteral("GitHubException(") + gitHubFailureName(m_kind) +
           (m_message ? QStringLiteral(": ") + *m_message : QString()) + QLatin1Char(')');
}

} // namespace tovrin

/*
 * Matches scheme, host and path of a link against the three known returns and, only on a full
 * match, replaces the stored return and emits stateChanged. A refused link leaves both the number
 * and the expectation as they were.
 */
#include "features/repos/presentation/github_authorization_return_notifier.h"

namespace tovrin {

GitHubAuthorizationReturnNotifier::GitHubAuthorizationReturnNotifier(QObject *parent) : QObject(parent) {}

bool GitHubAuthorizationReturnNotifier::receive(const QUrl &uri) {
    if (uri.scheme() != QLatin1String("tovrin") || uri.host() != QLatin1String("github"))
        return false;
    // Compared encoded, so "/connected%2F" or "/connected/x" are no returns.
    const QString path = uri.path(QUrl::FullyEncoded);
    GitHubAuthorizationResult result;
    if (path == QLatin1String("/connected"))
        result = GitHubAuthorizationResult::connected;
    else if (path == QLatin1String("/cancelled"))
        result = GitHubAuthorizationResult::cancelled;
    else if (path == QLatin1String("/failed"))
        result = GitHubAuthorizationResult::failed;
    else
        return false;
    // The expectation is copied into the return before it is cleared, so one expectReturn marks
    // one return.
    m_state = {m_state.sequence + 1, result, m_expecting};
    m_expecting = false;
    emit stateChanged();
    return true;
}

} // namespace tovrin

#pragma once

#include "features/repos/domain/github_repository.h"
#include "features/repos/domain/repo_connection.h"

#include <QString>

#include <optional>

namespace tovrin {

struct RepositoryName {
    QString owner;
    QString name;
    bool operator==(const RepositoryName &) const = default;
};

class RepoUsecases {
public:
    // "owner/name", a web address on any host (also of a page inside the repository), or an
    // SSH remote; nothing when it names no repository.
    static std::optional<RepositoryName> parseRepository(const QString &text);
    // Not connected, or linked to no project.
    static bool needsAttention(const RepoConnection &connection);
    // The sentence for a failed bridge call; the server's message picks the set-up sentence.
    static QString installationFailureMessage(GitHubFailure kind, const std::optional<QString> &message = std::nullopt);
    // The sentence for a failed repository sync.
    static QString syncFailureMessage(GitHubFailure kind);

    // An owner or repository name that may become a path segment: letters, digits, ".", "_"
    // and "-", and not "." or "..".
    static bool isValidSegment(const QString &text);
    // A commit id: 7 to 64 lower-case hexadecimal digits.
    static bool isValidSha(const QString &sha);

    RepoUsecases() = delete;
};

} // namespace tovrin

#pragma once

#include "features/repos/domain/repo_connection.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tovrin {

// Task keys in commit messages, and whether each closes its task or only mentions it. Pure.
class CommitKeyUsecases {
public:
    // One reference per normalised key (project key upper case, number as written, suffix lower
    // case), in order of first appearance; a key closes when any of its occurrences closes.
    static QList<CommitReference> parseAll(const std::optional<QString> &message);
    // Given the message up to a key: link after "refs", "ref", "part of" or "re" (separators
    // and case ignored), close otherwise.
    static CommitAction actionFor(QStringView textBefore);
    // parseAll, keeping the keys of one project.
    static QList<CommitReference> referencesForProject(const QString &message, const QString &projectKey);

    CommitKeyUsecases() = delete;
};

} // namespace tovrin

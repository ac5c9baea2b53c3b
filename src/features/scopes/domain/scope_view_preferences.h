#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace tovrin {

// The remembered expansion of one project's roadmap view.
struct ScopeViewPreferences {
    // None: nothing remembered, and the roadmap expands only its first scope. An empty set:
    // every scope collapsed.
    std::optional<QSet<QString>> expandedScopeIds{};

    // The preference key of a project: "tovrin.scopes.view." and the project id.
    static QString storageKey(const QString &projectId);
    // The key prefix the local data reset clears.
    static QString storageKeyPrefix();

    // {"expandedScopeIds":[…]} without whitespace, the ids sorted by UTF-16 code units, or
    // {"expandedScopeIds":null} when nothing is remembered.
    QString toJson() const;
    // The stored text read back. Text that is not JSON, JSON of another shape, a missing or
    // null "expandedScopeIds" all give the default; array elements that are not text are dropped.
    static ScopeViewPreferences fromJson(const QString &text);

    bool operator==(const ScopeViewPreferences &) const = default;
};

} // namespace tovrin

/*
 * Builds ScopesState values by hand, without a database, and checks what the state works out from
 * its own lists: the version a phase ships in, what a copy keeps, and how often a version is
 * named. Records point at each other by id, so a phase may name a version that is in no list, and
 * the lookups must answer that with an empty result.
 */
#include "features/scopes/presentation/scopes_state.h"

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

TEST(ScopesState, VersionOfTakesTheOwnVersionElseTheScopeDefaultAndNeverFallsBackFromADeletedOne) {
    ScopesState state;
    state.scopes = {ProjectScope({.id = QStringLiteral("s"), .name = QStringLiteral("S"),
                                  .defaultVersionId = QStringLiteral("default"), .createdAt = at(0)})};
    state.versions = {ProjectVersion({.id = QStringLiteral("default"), .name = QStringLiteral("1.0")}),
                      ProjectVersion({.id = QStringLiteral("own"), .name = QStringLiteral("2.0")})};
    struct Case {
        const char *name;
        QString scopeId;
        std::optional<QString> ownVersion;
        std::optional<QString> expected;
    };
    // The last two rows give nothing although a usable version is listed: "deleted" must not turn
    // into the scope's "default", and "own" exists but its phase sits in a scope the state does
    // not list.
    const QList<Case> cases{
        {"own version", QStringLiteral("s"), QStringLiteral("own"), QStringLiteral("own")},
        {"scope default", QStringLiteral("s"), std::nullopt, QStringLiteral("default")},
        {"deleted own version", QStringLiteral("s"), QStringLiteral("deleted"), std::nullopt},
        {"scope not listed", QStringLiteral("missing"), QStringLiteral("own"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScopePhase phase({.id = QStringLiteral("p"), .scopeId = c.scopeId, .versionId = c.ownVersion});
        const std::optional<ProjectVersion> found = state.versionOf(phase);
        EXPECT_EQ(found ? std::optional(found->id()) : std::nullopt, c.expected);
    }
    EXPECT_EQ(state.versionById(std::nullopt).has_value(), false);
}

TEST(ScopesState, CopiesKeepWhatIsNotGivenAndClearErrorWins) {
    ScopesState state;
    state.expandedScopeIds = QSet<QString>{QStringLiteral("a")};
    state.error = QStringLiteral("old");
    // A new text and clearError are given together, and clearing must win. A copy given neither
    // keeps "old", as the last check shows.
    const ScopesState copy = state.copyWith({.error = QStringLiteral("new"), .clearError = true});
    EXPECT_EQ(copy.error, std::nullopt);
    EXPECT_EQ(copy.expandedScopeIds, state.expandedScopeIds);
    EXPECT_EQ(state.copyWith({.status = ViewStatus::ready}).error, QStringLiteral("old"));
}

TEST(ScopesState, UsageCountsOwnVersionsAndScopeDefaultsSeparately) {
    ScopesState state;
    state.scopes = {ProjectScope({.id = QStringLiteral("s"), .defaultVersionId = QStringLiteral("v")})};
    state.phases = {ScopePhase({.id = QStringLiteral("a"), .scopeId = QStringLiteral("s"), .versionId = QStringLiteral("v")}),
                    ScopePhase({.id = QStringLiteral("b"), .scopeId = QStringLiteral("s")})};
    state.versions = {ProjectVersion({.id = QStringLiteral("v"), .releasedAt = at(10)})};
    // Phase b names no version and takes v from its scope, so it adds nothing to phases: a makes
    // that count 1, and s makes scopes 1.
    EXPECT_EQ(state.versionUsage(QStringLiteral("v")), (VersionUsage{.phases = 1, .released = true, .scopes = 1}));
    EXPECT_EQ(state.versionUsage(QStringLiteral("gone")), (VersionUsage{}));
}

} // namespace
} // namespace tovrin::test

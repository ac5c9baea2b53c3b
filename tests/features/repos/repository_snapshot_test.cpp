/*
 * Checks the three texts that RepositorySnapshot::of derives from connections and commit links: a
 * title, a detail line and a warning. Two builders turn short arguments into full records, and one
 * table-driven test compares each result with the expected snapshot.
 */
#include "features/repos/presentation/repository_snapshot_state.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// The name doubles as the connection id, and one instant fills both closing timestamps, so a case
// sets recency with a single number.
RepoConnection repo(const QString &name, RepoConnectionStatus status, qint64 updated,
                    std::optional<QString> tracked = std::nullopt) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(updated);
    return RepoConnection{name, QStringLiteral("octo"), name, QStringLiteral("main"), std::move(tracked), status,
                          QStringLiteral("p1"), std::nullopt, std::nullopt, std::nullopt, at, at};
}

CommitLink link(const QString &sha, const QString &message, qint64 authored) {
    CommitLink l;
    l.id = sha;
    l.sha = sha;
    l.message = message;
    l.authoredAt = QDateTime::fromSecsSinceEpoch(authored);
    return l;
}

TEST(RepositorySnapshot, TextsOfHomesCard) {
    const auto ok = RepoConnectionStatus::connected;
    const auto broken = RepoConnectionStatus::needsReconnect;
    // Lists are given oldest first, so taking the first element would fail. In the third case the
    // link authored at 9 beats the one at 5: its sha is cut to seven characters and its message to
    // the trimmed first line.
    const struct {
        const char *what;
        QList<RepoConnection> repos;
        QList<CommitLink> links;
        RepositorySnapshot expected;
    } cases[] = {
        {"nothing linked", {}, {}, {"Connect a repository", "Link commits to tasks and keep shipping evidence.", ""}},
        {"one repository, no evidence: the newest repository and its branch",
         {repo("app", ok, 10, QStringLiteral("release"))},
         {},
         {"1 connected repository", "octo/app · release", ""}},
        {"the newest evidence wins over the repository",
         {repo("app", ok, 10), repo("lib", broken, 20)},
         {link("aaaaaaa1111", "Old\nbody", 5), link("bbbbbbb2222", "  Newest subject  \n\nbody", 9)},
         {"2 connected repositories", "bbbbbbb · Newest subject", "1 connection needs attention"}},
        {"two need attention",
         {repo("app", broken, 10), repo("lib", RepoConnectionStatus::expired, 20)},
         {},
         {"2 connected repositories", "octo/lib · main", "2 connections need attention"}},
    };
    // The case name is printed on failure, since all rows share this one assertion.
    for (const auto &c : cases)
        EXPECT_EQ(RepositorySnapshot::of(c.repos, c.links), c.expected) << c.what;
}

} // namespace
} // namespace tovrin

/*
 * Checks the pure rules of the repository feature with plain values and no network: turning pasted
 * text into an owner and name, validating path segments and commit hashes, and choosing the
 * sentences shown for failures. It also pins how API failures collapse into the smaller
 * GitHubFailure set, whose values the sentence builders then take as input. The last tests cover
 * the entities themselves, meaning their display values, their stored names and how copies are
 * made. The tests share no state, so they can run in any order.
 */
#include "features/repos/data/github_client.h"
#include "features/repos/domain/repo_connection.h"
#include "features/repos/domain/repo_usecases.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// The host is not restricted to GitHub, and anything after the second path segment is dropped, so
// "o/r/extra" gives o and r. Bad characters reject the whole input instead of being trimmed off:
// "octo/app?x=1" yields nullopt, not octo/app. A URL with only a host also yields nullopt, since
// no owner or name remains.
TEST(RepositoryNames, ParsedFromWhatUsersPaste) {
    const std::optional<RepositoryName> octoApp = RepositoryName{QStringLiteral("octo"), QStringLiteral("app")};
    struct Case {
        const char *text;
        std::optional<RepositoryName> expected;
    } cases[] = {
        {"octo/app", octoApp},
        {"  octo/app  ", octoApp},
        {"https://github.com/octo/app", octoApp},
        {"https://github.com/octo/app.git", octoApp},
        {"http://git.example.org/octo/app/", octoApp},
        {"https://github.com/octo/app/tree/main/src/file.cpp", octoApp},
        {"git@github.com:octo/app.git", octoApp},
        {"git@host:o/r.git", RepositoryName{"o", "r"}},
        {"https://host/o/r", RepositoryName{"o", "r"}},
        {"o/r/extra", RepositoryName{"o", "r"}},
        {"Octo.Org/my_app-2", RepositoryName{"Octo.Org", "my_app-2"}},
        {"../x", std::nullopt},
        {"./x", std::nullopt},
        {"o/..", std::nullopt},
        {"o", std::nullopt},
        {"octo/", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"octo/my app", std::nullopt},
        {"octo/app?x=1", std::nullopt},
        {"octo/%2e%2e", std::nullopt},
        {"https://github.com/", std::nullopt},
    };
    // Streaming the input text names the failing row, because all rows share one assertion.
    for (const Case &c : cases)
        EXPECT_EQ(RepoUsecases::parseRepository(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(RepositoryNames, PathSegmentsAndShas) {
    EXPECT_TRUE(RepoUsecases::isValidSegment(QStringLiteral("a.b_c-1")));
    // The dot names and the slash would change the path a segment is placed in, and "a%2F" is an
    // encoded slash, so the percent sign is refused too. "ä" shows that letters outside ASCII are
    // rejected.
    for (const char *bad : {"", ".", "..", "a/b", "a b", "a%2F", "ä"})
        EXPECT_FALSE(RepoUsecases::isValidSegment(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(RepoUsecases::isValidSha(QStringLiteral("abc1234")));
    EXPECT_TRUE(RepoUsecases::isValidSha(QString(40, QLatin1Char('f'))));
    EXPECT_TRUE(RepoUsecases::isValidSha(QString(64, QLatin1Char('0'))));
    // These sit just outside the accepted forms: 6 characters where 7 pass, 65 where 64 pass, a
    // full-length value that is not hex, uppercase hex, a path suffix and a null string.
    for (const QString &bad : {QStringLiteral("abc123"), QString(40, QLatin1Char('z')), QString(65, QLatin1Char('a')),
                               QStringLiteral("ABC1234"), QStringLiteral("abc1234/.."), QString()})
        EXPECT_FALSE(RepoUsecases::isValidSha(bad)) << bad.toStdString();
}

TEST(RepositoryNames, AttentionAndFailureSentences) {
    RepoConnection c;
    c.projectId = QStringLiteral("p1");
    // Relies on the default status of a new connection being one that needs no attention; only the
    // project has been set here.
    EXPECT_FALSE(RepoUsecases::needsAttention(c));
    c.status = RepoConnectionStatus::expired;
    EXPECT_TRUE(RepoUsecases::needsAttention(c));
    c.status = RepoConnectionStatus::connected;
    // A healthy status is not enough: a connection without a project still needs attention.
    c.projectId.reset();
    EXPECT_TRUE(RepoUsecases::needsAttention(c));

    using F = GitHubFailure;
    // For a server failure the detail text selects the sentence. The missing-configuration text
    // gets setup advice, while "boom" falls back to the general retry sentence.
    EXPECT_EQ(RepoUsecases::installationFailureMessage(F::server, QStringLiteral("GitHub authentication is not configured")),
              QStringLiteral("GitHub App setup is incomplete on the Tovrin server. Add its GitHub secrets and redeploy."));
    EXPECT_EQ(RepoUsecases::installationFailureMessage(F::server, QStringLiteral("boom")),
              QStringLiteral("GitHub is having trouble. It will retry."));
    // The failure kind is decisive here: similar configuration text under unauthorized still gives
    // the access-removed sentence.
    EXPECT_EQ(RepoUsecases::installationFailureMessage(F::unauthorized, QStringLiteral("authentication is not configured")),
              QStringLiteral("GitHub App access was removed. Reinstall it or update its repository access."));
    EXPECT_EQ(RepoUsecases::syncFailureMessage(F::notFound),
              QStringLiteral("That repository is no longer available to the GitHub App."));
    EXPECT_EQ(RepoUsecases::syncFailureMessage(F::rateLimited), QStringLiteral("GitHub is rate limiting. It will retry on its own."));
    EXPECT_EQ(RepoUsecases::syncFailureMessage(F::network), QStringLiteral("No connection. Commits will sync later."));
}

// A forbidden response is ambiguous, so the x-ratelimit-remaining header settles it: "0" means
// rate limited, while "12" or no header means unauthorized. Kinds without a counterpart, such as
// rejected and tooLarge, become server.
TEST(RepositoryNames, ApiFailuresBecomeBridgeFailures) {
    struct Case {
        ApiFailure failure;
        GitHubFailure expected;
    } cases[] = {
        {ApiFailure(ApiFailureKind::unauthorized), GitHubFailure::unauthorized},
        {ApiFailure(ApiFailureKind::notFound), GitHubFailure::notFound},
        {ApiFailure(ApiFailureKind::rateLimited), GitHubFailure::rateLimited},
        {ApiFailure(ApiFailureKind::forbidden, {}, 403, {{"x-ratelimit-remaining", "0"}}), GitHubFailure::rateLimited},
        {ApiFailure(ApiFailureKind::forbidden, {}, 403, {{"x-ratelimit-remaining", "12"}}), GitHubFailure::unauthorized},
        {ApiFailure(ApiFailureKind::forbidden, {}, 403), GitHubFailure::unauthorized},
        {ApiFailure(ApiFailureKind::network), GitHubFailure::network},
        {ApiFailure(ApiFailureKind::rejected), GitHubFailure::server},
        {ApiFailure(ApiFailureKind::tooLarge), GitHubFailure::server},
        {ApiFailure(ApiFailureKind::server), GitHubFailure::server},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GitHubClient::failureFor(c.failure), c.expected) << c.failure.toString().toStdString();
    // The message follows the failure name after a colon, and both colon and message disappear
    // when there is none.
    EXPECT_EQ(GitHubException(GitHubFailure::notFound, QStringLiteral("gone")).toString(),
              QStringLiteral("GitHubException(notFound: gone)"));
    EXPECT_EQ(GitHubException(GitHubFailure::server).toString(), QStringLiteral("GitHubException(server)"));
    // Milliseconds are padded to three digits, so 40 ms is written as .040, and the UTC time ends
    // in Z.
    EXPECT_EQ(GitHubClient::sinceText(QDateTime(QDate(2026, 3, 1), QTime(10, 5, 7, 40), Qt::UTC)),
              QStringLiteral("2026-03-01T10:05:07.040Z"));
}

TEST(RepoEntities, DisplayValuesAndStoredNames) {
    CommitLink link;
    link.sha = QStringLiteral("abcdef1");
    EXPECT_EQ(link.shortSha(), QStringLiteral("abcdef1"));
    // Still 40 characters long, with a distinct first seven, so the check shows that the short
    // form comes from the front. The earlier value, exactly seven long, comes back whole.
    link.sha = QString(40, QLatin1Char('a')).replace(0, 7, QStringLiteral("1234567"));
    EXPECT_EQ(link.shortSha(), QStringLiteral("1234567"));
    // The subject is the first line only, with its surrounding spaces trimmed.
    link.message = QStringLiteral("  Add export  \n\nBody line");
    EXPECT_EQ(link.subject(), QStringLiteral("Add export"));
    EXPECT_EQ(CommitLink::idFor("c", "s", "t"), QStringLiteral("github:c:s:t"));

    EXPECT_EQ(repoConnectionStatusFromName(QStringLiteral("expired")), RepoConnectionStatus::expired);
    // Stored names match case-sensitively, and an unknown one falls back to needsReconnect, so
    // unreadable data never passes as a working connection.
    EXPECT_EQ(repoConnectionStatusFromName(QStringLiteral("Connected")), RepoConnectionStatus::needsReconnect);
    EXPECT_EQ(commitActionFromName(QStringLiteral("close")), CommitAction::close);
    // An unknown action becomes link rather than close, so a bad stored value cannot read as a
    // request to close something.
    EXPECT_EQ(commitActionFromName(QStringLiteral("shut")), CommitAction::link);
    EXPECT_EQ(commitReferenceSourceFromName(QStringLiteral("pullRequestTitle")), CommitReferenceSource::pullRequestTitle);
    EXPECT_EQ(commitReferenceSourceFromName(QStringLiteral("tag")), CommitReferenceSource::message);
    EXPECT_EQ(repoConnectionStatusName(RepoConnectionStatus::needsReconnect), QStringLiteral("needsReconnect"));
}

TEST(RepoEntities, CopyWithClearFlagsWin) {
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1000);
    const QDateTime t1 = QDateTime::fromSecsSinceEpoch(2000);
    // Values are matched by position and neighbours share types, so swapping two string fields in
    // the struct would still compile but change what this test means. Here "main" is the default
    // branch and "dev" the tracked one.
    RepoConnection c{QStringLiteral("r1"), QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("main"),
                     QStringLiteral("dev"), RepoConnectionStatus::connected, QStringLiteral("p1"), t0,
                     QStringLiteral("abc1234"), t0, t0, t0};
    // trackedBranch and lastSyncedSha are given new values and cleared in the same call; the clear
    // flag must win. Designated initializers have to follow the declaration order of the fields.
    const RepoConnection copy = c.copyWith(t1, {.trackedBranch = QStringLiteral("x"),
                                                .lastSyncedSha = QStringLiteral("def5678"),
                                                .clearTrackedBranch = true,
                                                .clearTokenExpiry = true,
                                                .clearCursor = true});
    EXPECT_EQ(copy.trackedBranch, std::nullopt);
    EXPECT_EQ(copy.tokenExpiresAt, std::nullopt);
    EXPECT_EQ(copy.lastSyncedSha, std::nullopt);
    // The first argument becomes the new updatedAt, while fields not mentioned, such as projectId
    // and createdAt, carry over.
    EXPECT_EQ(copy.updatedAt, t1);
    EXPECT_EQ(copy.projectId, QStringLiteral("p1"));
    EXPECT_EQ(copy.createdAt, t0);
    // With the tracked branch cleared, branch() falls back to the default "main". The source
    // object still answers "dev", which shows that copyWith leaves it unchanged.
    EXPECT_EQ(copy.branch(), QStringLiteral("main"));
    EXPECT_EQ(c.branch(), QStringLiteral("dev"));
    EXPECT_EQ(c.fullName(), QStringLiteral("octo/app"));
}

} // namespace
} // namespace tovrin

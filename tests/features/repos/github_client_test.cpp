/*
 * Plants replies and refusals in a test bridge and checks what the GitHub client makes of them. A
 * bad entry in a list may be dropped, and a missing field may get a default. A reply of the wrong
 * overall shape or a refused status ends in GitHubException, which failureOf turns into a value
 * the test can inspect. A field of the wrong type ends in ApiFormatError, so those cases use
 * EXPECT_THROW instead. Each planted body must be set before the call it answers, and setting
 * another body on the same route replaces it.
 */
#include "repos_fixture.h"

#include "core/network/api_failure.h"
#include "features/repos/domain/repo_usecases.h"

namespace tovrin::test {
namespace {

class GitHubBridge : public ReposFixture {
protected:
    // The kind and message of the GitHubException the call raised, if any.
    template <class T>
    std::optional<GitHubException> failureOf(QCoro::Task<T> call) {
        // Only GitHubException becomes a value. An exception of another type leaves the helper and
        // fails the test, so a wrong-typed field cannot pass as a refusal.
        try {
            await(std::move(call));
        } catch (const GitHubException &e) {
            return e;
        }
        // The value of a call that succeeds is dropped, so the helper suits only calls expected to
        // fail.
        return std::nullopt;
    }
};

// Of the five entries two survive: a numeric name, a missing owner and a bare string each drop
// their own entry only. The entry for "ada" shows the defaults: not private, the owner as account
// login, and not an organization.
TEST_F(GitHubBridge, InstalledRepositoriesSkipEntriesWithoutANameOrOwner) {
    server().failWithBody(StandInBridge::kRepositoriesRoute, R"([
        {"owner": "octo", "name": "app", "private": true, "accountLogin": "octo-org", "accountType": "Organization"},
        {"owner": "octo", "name": 5},
        {"name": "lonely"},
        "text",
        {"owner": "ada", "name": "site"}])");
    const QList<InstalledGitHubRepository> list = await(github->fetchInstalledRepositories());
    EXPECT_EQ(list, (QList<InstalledGitHubRepository>{{"octo", "app", true, "octo-org", true},
                                                      {"ada", "site", false, "ada", false}}));

    // An object instead of an array fails the whole reply, where a bad entry inside an array costs
    // only itself.
    server().failWithBody(StandInBridge::kRepositoriesRoute, R"({"repositories": []})");
    const auto shape = failureOf(github->fetchInstalledRepositories());
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->toString(), QStringLiteral("GitHubException(server: unexpected shape)"));

    // A flag that is present with the wrong type is not skipped as the numeric name was: it throws
    // and no list comes back.
    server().failWithBody(StandInBridge::kRepositoriesRoute, R"([{"owner": "octo", "name": "app", "private": "yes"}])");
    EXPECT_THROW(await(github->fetchInstalledRepositories()), ApiFormatError);

    // With the planted body gone the bridge answers from its own repositories, and the client
    // reads that reply normally after the failures.
    server().clearFailure(StandInBridge::kRepositoriesRoute);
    EXPECT_EQ(await(github->fetchInstalledRepositories()).size(), 1);
}

// Starting and recovering each hand the same return link to the sink, so two calls leave two equal
// entries.
TEST_F(GitHubBridge, InstallationAnswersAnHttpsAddressAndGivesTheReturnLink) {
    QStringList returnLinks;
    bridge().setReturnLinkSink([&](const QString &link) { returnLinks << link; });
    const QUrl start = await(github->startInstallation());
    EXPECT_EQ(start.scheme(), QStringLiteral("https"));
    const QUrl recover = await(github->recoverInstallation());
    EXPECT_EQ(recover.scheme(), QStringLiteral("https"));
    EXPECT_EQ(returnLinks, (QStringList{"tovrin://github/connected", "tovrin://github/connected"}));

    // A plain http address, another scheme, a missing address and an empty one all end in the same
    // error. The second body needs the x delimiter because its own text contains the characters
    // that close a plain raw string.
    for (const char *body : {R"({"url": "http://github.invalid/x"})", R"x({"url": "javascript:alert(1)"})x", R"({})",
                             R"({"url": ""})"}) {
        server().failWithBody(StandInBridge::kInstallStartRoute, body);
        const auto failure = failureOf(github->startInstallation());
        ASSERT_TRUE(failure) << body;
        EXPECT_EQ(failure->toString(), QStringLiteral("GitHubException(server: invalid install URL)")) << body;
    }
    // The message of this 500 reply must survive in the exception: the usecase is given both kind
    // and message and answers with the setup sentence.
    server().failWithBody(StandInBridge::kInstallStartRoute,
                          R"({"message": "GitHub authentication is not configured"})", 500);
    const auto setup = failureOf(github->startInstallation());
    ASSERT_TRUE(setup);
    EXPECT_EQ(RepoUsecases::installationFailureMessage(setup->kind(), setup->message()),
              QStringLiteral("GitHub App setup is incomplete on the Tovrin server. Add its GitHub secrets and redeploy."));
}

TEST_F(GitHubBridge, RepositoryDefaultsAndNames) {
    // A reply without names or default branch takes the owner and name that were asked for, and
    // "main".
    server().failWithBody(StandInBridge::kRepositoryRoute, R"({"private": false})");
    EXPECT_EQ(await(github->fetchRepo(QStringLiteral("octo"), QStringLiteral("app"))),
              (GitHubRepoInfo{"octo", "app", "main"}));
    // What the server does say wins over the request, letter case included: "octo/app" comes back
    // as "Octo/App".
    server().failWithBody(StandInBridge::kRepositoryRoute, R"({"owner": {"login": "Octo"}, "name": "App", "default_branch": "trunk"})");
    EXPECT_EQ(await(github->fetchRepo(QStringLiteral("octo"), QStringLiteral("app"))),
              (GitHubRepoInfo{"Octo", "App", "trunk"}));
    // An owner of ".." in the reply is a server failure. It is neither accepted nor replaced by
    // the owner asked for.
    server().failWithBody(StandInBridge::kRepositoryRoute, R"({"owner": {"login": ".."}})");
    EXPECT_EQ(failureOf(github->fetchRepo(QStringLiteral("octo"), QStringLiteral("app")))->kind(), GitHubFailure::server);
    server().failWithBody(StandInBridge::kRepositoryRoute, R"({"private": "no"})");
    EXPECT_THROW(await(github->fetchRepo(QStringLiteral("octo"), QStringLiteral("app"))), ApiFormatError);
    // An empty array is not an object, so the defaults above do not apply to it.
    server().failWithBody(StandInBridge::kRepositoryRoute, R"([])");
    EXPECT_EQ(failureOf(github->fetchRepo(QStringLiteral("octo"), QStringLiteral("app")))->kind(), GitHubFailure::server);
}

TEST_F(GitHubBridge, RefusalsByStatus) {
    // The status alone does not decide a 403: with the second value "0" it is a rate limit,
    // without one it is lost access. 422 and 503 have no kind of their own and become server
    // failures.
    struct Case {
        StandInBridge::Refusal refusal;
        GitHubFailure kind;
    } cases[] = {{{403, QStringLiteral("0")}, GitHubFailure::rateLimited},
                 {{403, std::nullopt}, GitHubFailure::unauthorized},
                 {{404, std::nullopt}, GitHubFailure::notFound},
                 {{429, std::nullopt}, GitHubFailure::rateLimited},
                 {{422, std::nullopt}, GitHubFailure::server},
                 {{503, std::nullopt}, GitHubFailure::server}};
    for (const Case &c : cases) {
        // Each round sets the refusal for the same repository again, replacing the one of the
        // round before.
        bridge().refuse(QStringLiteral("octo"), QStringLiteral("app"), c.refusal);
        const auto failure = failureOf(github->fetchBranches(QStringLiteral("octo"), QStringLiteral("app")));
        ASSERT_TRUE(failure) << c.refusal.status;
        EXPECT_EQ(failure->kind(), c.kind) << c.refusal.status;
    }
    // Signed out: the server refuses the token.
    account.token = QStringLiteral("not-a-token");
    // The refusal left by the last case has to go first, or its 503 could answer in place of the
    // token check.
    bridge().stopRefusing(QStringLiteral("octo"), QStringLiteral("app"));
    EXPECT_EQ(failureOf(github->fetchBranches(QStringLiteral("octo"), QStringLiteral("app")))->kind(),
              GitHubFailure::unauthorized);
}

TEST_F(GitHubBridge, CommitsAndOneCommitAreReadLeniently) {
    // The entry with only a commit id is kept and filled with defaults, while the number 7 is
    // dropped, which leaves two commits.
    server().failWithBody(StandInBridge::kCommitsRoute, R"([
        {"sha": "abcdef1", "html_url": "https://github.invalid/c",
         "commit": {"message": "one", "author": {"name": "Ada", "date": "2026-03-01T10:00:00Z"}}},
        {"sha": "abcdef2"},
        7])");
    const QList<RepoCommit> commits = await(github->fetchCommits(QStringLiteral("feature/x"), QStringLiteral("octo"),
                                                                 QStringLiteral("app"), 2, std::nullopt));
    ASSERT_EQ(commits.size(), 2);
    // The reply's UTC time is given back as local time, so the expected value is converted too.
    EXPECT_EQ(commits[0].date, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC).toLocalTime());
    EXPECT_EQ(commits[0].authorName, QStringLiteral("Ada"));
    EXPECT_EQ(commits[0].url, QStringLiteral("https://github.invalid/c"));
    EXPECT_EQ(commits[1].message, QString());
    // A commit without a date reads as now. The five seconds allow for the time between the
    // client's reading of the clock and this one.
    EXPECT_LE(std::abs(commits[1].date.secsTo(QDateTime::currentDateTime())), 5);
    // The query is compared decoded, so the slash of the branch name is readable. Without a lower
    // bound there is no "since" item at all.
    const QUrlQuery query = server().lastRequest(StandInBridge::kCommitsRoute)->query;
    EXPECT_EQ(query.toString(QUrl::FullyDecoded), QStringLiteral("sha=feature/x&per_page=100&page=2"));

    // The reply carries no commit id, so the detail takes the one asked for. Of the three files
    // the bare string is dropped, and the one without a name becomes "Unknown file" with zero
    // counts.
    server().failWithBody(StandInBridge::kCommitRoute, R"({
        "commit": {"message": "Add export"},
        "stats": {"additions": 3, "deletions": 1, "total": 4},
        "files": [{"filename": "a.cpp", "status": "modified", "additions": 3, "deletions": 1, "changes": 4,
                   "blob_url": "https://x", "patch": "@@ -1 +1 @@\n-a\n+b"},
                  {"status": "removed", "previous_filename": "old.cpp"},
                  "skip me"]})");
    const CommitDetail detail = await(github->fetchCommit(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("abcdef1")));
    EXPECT_EQ(detail.sha, QStringLiteral("abcdef1"));
    EXPECT_EQ(detail.additions, 3);
    ASSERT_EQ(detail.files.size(), 2);
    EXPECT_EQ(detail.files[1], (CommitFileChange{"Unknown file", "removed", 0, 0, QStringLiteral("old.cpp"), std::nullopt}));
    // Counts must be whole JSON numbers: the text "4" is refused here and the fraction 1.5 below.
    server().failWithBody(StandInBridge::kCommitRoute, R"({"files": [{"changes": "4"}]})");
    EXPECT_THROW(await(github->fetchCommit(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("abcdef1"))),
                 ApiFormatError);
    server().failWithBody(StandInBridge::kCommitRoute, R"({"stats": {"additions": 1.5}})");
    EXPECT_THROW(await(github->fetchCommit(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("abcdef1"))),
                 ApiFormatError);
}

// Names reach the server as single percent-encoded segments.
TEST_F(GitHubBridge, SegmentsAreEncoded) {
    // Dots inside a name, underscores and dashes are ordinary characters and pass.
    bridge().addRepository(QStringLiteral("a.b"), QStringLiteral("c_d-e"));
    EXPECT_EQ(await(github->fetchRepo(QStringLiteral("a.b"), QStringLiteral("c_d-e"))).name, QStringLiteral("c_d-e"));
    // A space, a question mark, a dot segment or an empty owner is answered as notFound by the
    // client itself. The unchanged call count proves that no request was sent.
    for (const auto &[owner, name] : {std::pair{"octo", "a b"}, std::pair{"octo", "x?y"}, std::pair{"..", "app"},
                                      std::pair{"octo", "."}, std::pair{"", "app"}}) {
        const int before = server().callCount(StandInBridge::kRepositoryRoute);
        EXPECT_EQ(failureOf(github->fetchRepo(QString::fromUtf8(owner), QString::fromUtf8(name)))->kind(),
                  GitHubFailure::notFound);
        EXPECT_EQ(server().callCount(StandInBridge::kRepositoryRoute), before) << owner << "/" << name;
    }
}

} // namespace
} // namespace tovrin::test

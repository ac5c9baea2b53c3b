/*
 * Calls the server's GitHub endpoints through ApiClient and turns the JSON replies into the domain
 * types of the repos feature. Calls that name a repository check owner and name first, then go
 * through get, which awaits the reply, turns an ApiFailure into a GitHubException with a retry
 * time, and checks the top-level shape. The field readers at the top then pick values out of the
 * reply: an absent or null field becomes a default, while a field of the wrong type ends the whole
 * call. The two installation calls share installAddress instead, which posts and accepts nothing
 * but an https address.
 */
#include "features/repos/data/github_client.h"

#include "core/network/api_endpoints.h"
#include "features/repos/domain/repo_usecases.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace tovrin {

namespace {

const QString kRepositories = ApiEndpoints::kBasePath + QStringLiteral("/github/repositories");

// Never returns, so the readers below can use the value as the named type right after their check.
// For a numeric "sha" the message reads: The bridge's "sha" is not text.
[[noreturn]] void wrongType(const QString &field, const char *expected) {
    throw ApiFormatError(QStringLiteral("The bridge's \"%1\" is not %2.").arg(field, QLatin1String(expected)));
}

// A present value must have the named type; null counts as absent.
std::optional<QString> optText(const QJsonObject &o, const QString &field) {
    const QJsonValue v = o.value(field);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        wrongType(field, "text");
    return v.toString();
}

std::optional<bool> optBool(const QJsonObject &o, const QString &field) {
    const QJsonValue v = o.value(field);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isBool())
        wrongType(field, "a boolean");
    return v.toBool();
}

// JSON numbers arrive as doubles, so an integer is recognised by its value: 12 and 12.0 both give
// 12, while 1.5 and the text "12" fail the call.
std::optional<qint64> optInteger(const QJsonObject &o, const QString &field) {
    const QJsonValue v = o.value(field);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const double d = v.toDouble(std::nan(""));
    // The bound lies just under 2^53 (about 9.007e15), below which a double holds each integer
    // exactly, so the cast to qint64 neither rounds nor overflows.
    if (!v.isDouble() || !std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e15)
        wrongType(field, "an integer");
    return qint64(d);
}

// An absent object reads as an empty one, so nested reads need no checks of their own: without
// "commit", its "author" is empty too, and each field below takes its default.
QJsonObject objectOrEmpty(const QJsonObject &o, const QString &field) {
    const QJsonValue v = o.value(field);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isObject())
        wrongType(field, "an object");
    return v.toObject();
}

QJsonArray listOrEmpty(const QJsonObject &o, const QString &field) {
    const QJsonValue v = o.value(field);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        wrongType(field, "a list");
    return v.toArray();
}

// An unreadable or missing date is now.
QDateTime dateOf(const QJsonObject &author) {
    // Only text that does not parse falls back to the current time; a date that is a number or an
    // object still throws here.
    const std::optional<QString> text = optText(author, QStringLiteral("date"));
    if (text) {
        const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
        if (parsed.isValid())
            return parsed.toLocalTime();
    }
    return QDateTime::currentDateTime();
}

// Runs before the path is built, so a bad owner or name is reported as notFound without a request
// being sent.
void requireRepository(const QString &owner, const QString &name) {
    if (!RepoUsecases::isValidSegment(owner) || !RepoUsecases::isValidSegment(name))
        throw GitHubException(GitHubFailure::notFound, QStringLiteral("invalid repository name"));
}

} // namespace

GitHubClient::GitHubClient(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}

GitHubFailure GitHubClient::failureFor(const ApiFailure &failure) {
    switch (failure.kind()) {
    case ApiFailureKind::unauthorized:
        return GitHubFailure::unauthorized;
    case ApiFailureKind::notFound:
        return GitHubFailure::notFound;
    case ApiFailureKind::rateLimited:
        return GitHubFailure::rateLimited;
    case ApiFailureKind::forbidden:
        // A forbidden reply counts as a rate limit only when the remaining quota is exactly "0". A
        // missing header compares unequal and gives unauthorized.
        return failure.header(QStringLiteral("x-ratelimit-remaining")) == QLatin1String("0") ? GitHubFailure::rateLimited
                                                                                           : GitHubFailure::unauthorized;
    case ApiFailureKind::network:
        return GitHubFailure::network;
    // These kinds share the server result after the switch. With no default label, a compiler can
    // warn when a new kind is added and not handled here.
    case ApiFailureKind::rejected:
    case ApiFailureKind::tooLarge:
    case ApiFailureKind::server:
        break;
    }
    return GitHubFailure::server;
}

// With "retry-after" 120 and a reset 60 seconds from now, the result is now plus 120 seconds. A
// header that is not a whole number is ignored, and the other one still counts.
std::optional<QDateTime> GitHubClient::retryAtFor(const ApiFailure &failure, const QDateTime &now) {
    std::optional<QDateTime> at;
    bool ok = false;
    // A day at most: a reply cannot park the retries for ever.
    constexpr qint64 kLongest = 86'400;
    if (const std::optional<QString> after = failure.header(QStringLiteral("retry-after"))) {
        const qint64 seconds = after->trimmed().toLongLong(&ok);
        // Zero is accepted and means now; a negative count is ignored. A value of 200000 is cut to
        // 86400 seconds.
        if (ok && seconds >= 0)
            at = now.addSecs(std::min(seconds, kLongest));
    }
    if (const std::optional<QString> reset = failure.header(QStringLiteral("x-ratelimit-reset"))) {
        const qint64 epoch = reset->trimmed().toLongLong(&ok);
        if (ok && epoch > 0) {
            // The reset is an absolute time, so the cap is now plus a day rather than a day alone.
            // A reset already in the past is kept, and gives a time that has gone by if it is the
            // only header.
            const QDateTime resetAt = QDateTime::fromSecsSinceEpoch(std::min(epoch, now.toSecsSinceEpoch() + kLongest));
            if (!at || resetAt > *at)
                at = resetAt;
        }
    }
    return at;
}

// The conversion to UTC must come before formatting, because the "Z" is appended as plain text:
// 14:30 at UTC+2 becomes 12:30:00.000Z.
QString GitHubClient::sinceText(const QDateTime &since) {
    return since.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// The shared path of the GET calls. On return the reply is certain to be an object or an array as
// asked, so callers convert it without checking again.
QCoro::Task<QJsonValue> GitHubClient::get(QString path, ApiQuery query, Shape shape) {
    std::optional<ApiFailure> failure;
    QJsonValue reply;
    try {
        auto sending = m_api->get<QJsonValue>(std::move(path), true, std::move(query));
        reply = co_await sending;
    } catch (const ApiFailure &f) {
        failure = f;
    }
    // The failure kept by the handler is rethrown here in the feature's own type, with its message
    // and the earliest retry time worked out from the headers and the current clock.
    if (failure)
        throw GitHubException(failureFor(*failure), failure->message())
            .withRetryAt(retryAtFor(*failure, QDateTime::currentDateTime()));
    if (shape == Shape::Object ? !reply.isObject() : !reply.isArray())
        throw GitHubException(GitHubFailure::server, QStringLiteral("unexpected shape"));
    co_return reply;
}

// Shared by starting and recovering an installation, which differ only in the path. Failures are
// mapped as in get, but carry no retry time.
QCoro::Task<QUrl> GitHubClient::installAddress(QString path) {
    std::optional<ApiFailure> failure;
    QJsonObject reply;
    try {
        auto sending = m_api->post<QJsonValue>(std::move(path), true);
        const QJsonValue value = co_await sending;
        if (!value.isObject())
            throw GitHubException(GitHubFailure::server, QStringLiteral("unexpected shape"));
        reply = value.toObject();
    } catch (const ApiFailure &f) {
        failure = f;
    }
    if (failure)
        throw GitHubException(failureFor(*failure), failure->message());
    // Strict mode refuses a malformed address instead of repairing it. A missing "url" gives an
    // empty address, which is not valid and so is refused below.
    const QUrl url(optText(reply, QStringLiteral("url")).value_or(QString()), QUrl::StrictMode);
    // QUrl lower-cases the scheme while parsing, so the comparison also holds for an address
    // written with "HTTPS".
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        throw GitHubException(GitHubFailure::server, QStringLiteral("invalid install URL"));
    co_return url;
}

QCoro::Task<QUrl> GitHubClient::startInstallation() {
    return installAddress(ApiEndpoints::kBasePath + QStringLiteral("/github/install/start"));
}

QCoro::Task<QUrl> GitHubClient::recoverInstallation() {
    return installAddress(ApiEndpoints::kBasePath + QStringLiteral("/github/install/recover"));
}

QCoro::Task<QList<InstalledGitHubRepository>> GitHubClient::fetchInstalledRepositories() {
    auto getting = get(kRepositories, {}, Shape::List);
    const QJsonArray list = (co_await getting).toArray();
    QList<InstalledGitHubRepository> repositories;
    for (const QJsonValue &entry : list) {
        if (!entry.isObject())
            continue;
        const QJsonObject o = entry.toObject();
        const QJsonValue owner = o.value(QStringLiteral("owner"));
        const QJsonValue name = o.value(QStringLiteral("name"));
        // An entry without a textual owner and name cannot identify a repository and is skipped,
        // so one such entry does not lose the list. The optional fields below are stricter: a
        // wrong type there fails the whole call.
        if (!owner.isString() || !name.isString())
            continue;
        // Without an account login the owner stands in for it, and a missing account type counts
        // as not an organization.
        repositories.append(InstalledGitHubRepository{
            owner.toString(), name.toString(), optBool(o, QStringLiteral("private")).value_or(false),
            optText(o, QStringLiteral("accountLogin")).value_or(owner.toString()),
            optText(o, QStringLiteral("accountType")) == QLatin1String("Organization")});
    }
    co_return repositories;
}

QCoro::Task<GitHubRepoInfo> GitHubClient::fetchRepo(QString owner, QString name) {
    requireRepository(owner, name);
    auto getting = get(ApiEndpoints::githubRepository(owner, name), {}, Shape::Object);
    const QJsonObject o = (co_await getting).toObject();
    // The names in the reply win over the ones asked for, so the result can differ from the
    // arguments; these serve only where the reply leaves a name out.
    GitHubRepoInfo info{optText(objectOrEmpty(o, QStringLiteral("owner")), QStringLiteral("login")).value_or(owner),
                        optText(o, QStringLiteral("name")).value_or(name),
                        optText(o, QStringLiteral("default_branch")).value_or(QStringLiteral("main"))};
    // The value is dropped; the call remains for its type check, so a "private" that is not a
    // boolean fails the fetch.
    optBool(o, QStringLiteral("private"));
    // What the server names becomes a path segment of later calls.
    if (!RepoUsecases::isValidSegment(info.ownerLogin) || !RepoUsecases::isValidSegment(info.name))
        throw GitHubException(GitHubFailure::server, QStringLiteral("invalid repository name"));
    co_return info;
}

// Fetches one page of at most 100 commits; going on to the next page is up to the caller. The
// branch travels as a query value and not as a path segment, so it is not checked like owner and
// name.
QCoro::Task<QList<RepoCommit>> GitHubClient::fetchCommits(QString branch, QString owner, QString name, int page,
                                                          std::optional<QDateTime> since) {
    requireRepository(owner, name);
    ApiQuery query{{QStringLiteral("sha"), branch},
                   {QStringLiteral("per_page"), QStringLiteral("100")},
                   {QStringLiteral("page"), QString::number(page)}};
    if (since)
        query.append({QStringLiteral("since"), sinceText(*since)});
    auto getting = get(ApiEndpoints::githubRepositoryCommits(owner, name), std::move(query), Shape::List);
    const QJsonArray list = (co_await getting).toArray();
    QList<RepoCommit> commits;
    commits.reserve(list.size());
    for (const QJsonValue &entry : list) {
        if (!entry.isObject())
            continue;
        const QJsonObject o = entry.toObject();
        const QJsonObject commit = objectOrEmpty(o, QStringLiteral("commit"));
        const QJsonObject author = objectOrEmpty(commit, QStringLiteral("author"));
        // A missing sha or message becomes empty text, while the author's name and the page
        // address stay unset, so callers can tell those two are absent.
        commits.append(RepoCommit{optText(o, QStringLiteral("sha")).value_or(QString()),
                                  optText(commit, QStringLiteral("message")).value_or(QString()), dateOf(author),
                                  optText(author, QStringLiteral("name")), optText(o, QStringLiteral("html_url"))});
    }
    co_return commits;
}

// Makes a single request for the first page, so at most 100 names are asked for.
QCoro::Task<QStringList> GitHubClient::fetchBranches(QString owner, QString name) {
    requireRepository(owner, name);
    auto getting = get(ApiEndpoints::githubRepositoryBranches(owner, name),
                       {{QStringLiteral("per_page"), QStringLiteral("100")}, {QStringLiteral("page"), QStringLiteral("1")}},
                       Shape::List);
    const QJsonArray list = (co_await getting).toArray();
    QStringList names;
    for (const QJsonValue &entry : list) {
        // Converting an entry that is not an object gives an empty object, so this read is
        // harmless before the check on the next line.
        const QJsonValue branch = entry.toObject().value(QStringLiteral("name"));
        if (entry.isObject() && branch.isString())
            names.append(branch.toString());
    }
    co_return names;
}

QCoro::Task<CommitDetail> GitHubClient::fetchCommit(QString owner, QString name, QString sha) {
    requireRepository(owner, name);
    // The sha becomes a path segment too, so a malformed one is reported as notFound before a
    // request is made.
    if (!RepoUsecases::isValidSha(sha))
        throw GitHubException(GitHubFailure::notFound, QStringLiteral("invalid commit id"));
    auto getting = get(ApiEndpoints::githubCommit(owner, name, sha), {}, Shape::Object);
    const QJsonObject o = (co_await getting).toObject();
    const QJsonObject commit = objectOrEmpty(o, QStringLiteral("commit"));
    const QJsonObject author = objectOrEmpty(commit, QStringLiteral("author"));
    const QJsonObject stats = objectOrEmpty(o, QStringLiteral("stats"));
    // This result and the next are dropped: the reads only enforce the types, as the total and the
    // address have no place in CommitDetail.
    optInteger(stats, QStringLiteral("total"));
    optText(o, QStringLiteral("html_url"));
    CommitDetail detail{optText(o, QStringLiteral("sha")).value_or(sha),
                        optText(commit, QStringLiteral("message")).value_or(QString()),
                        optText(author, QStringLiteral("name")),
                        dateOf(author),
                        optInteger(stats, QStringLiteral("additions")).value_or(0),
                        optInteger(stats, QStringLiteral("deletions")).value_or(0),
                        {}};
    // A reply without "files" gives a detail with an empty list. Entries that are not objects are
    // skipped, but a wrongly typed field inside one fails the call.
    for (const QJsonValue &entry : listOrEmpty(o, QStringLiteral("files"))) {
        if (!entry.isObject())
            continue;
        const QJsonObject f = entry.toObject();
        optInteger(f, QStringLiteral("changes"));
        optText(f, QStringLiteral("blob_url"));
        // The old name and the patch stay unset when absent, unlike the counts, which fall back to
        // 0.
        detail.files.append(CommitFileChange{
            optText(f, QStringLiteral("filename")).value_or(QStringLiteral("Unknown file")),
            optText(f, QStringLiteral("status")).value_or(QStringLiteral("modified")),
            optInteger(f, QStringLiteral("additions")).value_or(0), optInteger(f, QStringLiteral("deletions")).value_or(0),
            optText(f, QStringLiteral("previous_filename")), optText(f, QStringLiteral("patch"))});
    }
    co_return detail;
}

} // namespace tovrin

/*
 * Answers repository, branch and commit requests in GitHub's style from memory, and mirrors that
 * memory in one JSON file when a data folder is given. The constructor loads the file and then
 * registers a handler per route with the server. Handlers that read one repository go through
 * reach(), which settles sign-in, refusals and existence in that order; the two loopback routes
 * that add data skip it and call the same public methods that tests use. Public methods that
 * change repositories call save() before they return, while refusals and counters live only in
 * memory. The route lambdas capture this, so the object must live as long as requests can arrive.
 */
#include "support/standin/standin_bridge.h"

#include "support/standin/standin_accounts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tovrin::test {

namespace {

// The one key format for both m_repositories and m_refusals, so a refusal finds its repository.
// Matching is case-sensitive: "ada/notes" and "Ada/notes" are two entries.
QString keyOf(const QString &owner, const QString &name) { return owner + QLatin1Char('/') + name; }

// StandInReply::json() takes only an object, so replies with an array at the top level are built
// here. No entries gives "[]" with status 200, not an error.
StandInReply list(const QJsonArray &array) {
    return StandInReply{200, QJsonDocument(array).toJson(QJsonDocument::Compact)};
}

// Stands in for the file list of a commit stored without one. Only the first line of the message
// goes into the patch: "Fix typo\n\nDetails" adds the single line "+Fix typo". A second line would
// break the hunk header, which promises two lines before and two after, and the counts of one
// addition and one deletion.
QJsonArray generatedFiles(const StandInBridge::Commit &commit) {
    const QString subject = commit.message.section(QLatin1Char('\n'), 0, 0);
    const QString patch = QStringLiteral("@@ -1,2 +1,2 @@\n # Notes\n-old line\n+") + subject;
    return QJsonArray{QJsonObject{{QStringLiteral("filename"), QStringLiteral("NOTES.md")},
                                  {QStringLiteral("status"), QStringLiteral("modified")},
                                  {QStringLiteral("additions"), 1},
                                  {QStringLiteral("deletions"), 1},
                                  {QStringLiteral("changes"), 2},
                                  {QStringLiteral("patch"), patch}}};
}

} // namespace

// With an empty dataDir, m_file stays empty, which save() takes to mean that nothing is kept on
// disk.
StandInBridge::StandInBridge(StandInServer &server, const QString &dataDir) : m_server(server) {
    if (!dataDir.isEmpty()) {
        m_file = QDir(dataDir).filePath(QStringLiteral("github.json"));
        load();
    }
    // The server takes the first route that matches, but no two of these patterns fit the same
    // request, so their order is free.
    server.addRoute(kRepositoriesRoute, [this](const StandInRequest &r) { return repositories(r); });
    server.addRoute(kInstallStartRoute, [this](const StandInRequest &r) { return install(r, QStringLiteral("new")); });
    server.addRoute(kInstallRecoverRoute,
                    [this](const StandInRequest &r) { return install(r, QStringLiteral("select_target")); });
    server.addRoute(kRepositoryRoute, [this](const StandInRequest &r) { return repository(r); });
    server.addRoute(kCommitsRoute, [this](const StandInRequest &r) { return commits(r); });
    server.addRoute(kBranchesRoute, [this](const StandInRequest &r) { return branches(r); });
    server.addRoute(kCommitRoute, [this](const StandInRequest &r) { return commit(r); });
    server.addRoute(kAddRepositoryRoute, [this](const StandInRequest &r) { return addRepositoryRoute(r); });
    server.addRoute(kAddCommitRoute, [this](const StandInRequest &r) { return addCommitRoute(r); });
}

// Creates the repository or updates the one already there; an existing one keeps its branches and
// commits and only gets the new default branch name and privacy.
void StandInBridge::addRepository(const QString &owner, const QString &name, const QString &defaultBranch,
                                  bool isPrivate) {
    Repository &repository = m_repositories[keyOf(owner, name)];
    repository.owner = owner;
    repository.name = name;
    repository.defaultBranch = defaultBranch;
    repository.isPrivate = isPrivate;
    // The bare index creates the default branch with no commits if it is missing. Without it,
    // listing the commits of a new repository would give 404 instead of an empty array.
    repository.branches[defaultBranch];
    save();
}

// The repository must exist: at() throws std::out_of_range for an unknown key, here and in the
// other methods that use it.
void StandInBridge::addBranch(const QString &owner, const QString &name, const QString &branch, const QString &from) {
    Repository &repository = m_repositories.at(keyOf(owner, name));
    // The commit list is taken by value, so commits added later to one branch do not show up on
    // the other. A branch that already has this name loses its old list.
    repository.branches[branch] = from.isEmpty() ? QList<Commit>() : repository.branches[from];
    save();
}

QString StandInBridge::addCommit(const QString &owner, const QString &name, const QString &branch, Commit commit) {
    Repository &repository = m_repositories.at(keyOf(owner, name));
    // The running number m_made is part of the hashed text, so adding the same message twice to
    // one branch still gives two shas. The first made-up commit "Fix" on main of ada/notes hashes
    // "ada/notesmain1Fix"; the next one hashes "ada/notesmain2Fix". A sha passed in is kept
    // without a check for duplicates.
    if (commit.sha.isEmpty())
        commit.sha = QString::fromLatin1(
            QCryptographicHash::hash((keyOf(owner, name) + branch + QString::number(++m_made) + commit.message).toUtf8(),
                                     QCryptographicHash::Sha1)
                .toHex());
    // A default-constructed date and one that failed to parse are both invalid, so callers can
    // leave the date out or pass on a failed parse.
    if (!commit.date.isValid())
        commit.date = QDateTime::currentDateTimeUtc();
    // The order is that of insertion, not of dates: a commit with an old date still becomes the
    // newest of its branch.
    repository.branches[branch].prepend(commit);
    save();
    return commit.sha;
}

// A branch already named `to` is overwritten. The default name has to follow the rename, because
// commits() looks it up when a request names no branch.
void StandInBridge::renameBranch(const QString &owner, const QString &name, const QString &from, const QString &to) {
    Repository &repository = m_repositories.at(keyOf(owner, name));
    repository.branches[to] = repository.branches[from];
    repository.branches.erase(from);
    if (repository.defaultBranch == from)
        repository.defaultBranch = to;
    save();
}

// Removing the default branch leaves defaultBranch as it was, so a commit listing that names no
// branch then answers 404. A branch that does not exist is ignored, an unknown repository throws.
void StandInBridge::removeBranch(const QString &owner, const QString &name, const QString &branch) {
    m_repositories.at(keyOf(owner, name)).branches.erase(branch);
    save();
}

// An unknown repository is no error. A refusal set for the same key stays in force, and reach()
// checks it before it looks for the repository.
void StandInBridge::removeRepository(const QString &owner, const QString &name) {
    m_repositories.erase(keyOf(owner, name));
    save();
}

// Each commit goes in front of the one before, so n = 3 with prefix "Fix" leaves the branch
// reading "Fix 3", "Fix 2", "Fix 1".
void StandInBridge::addCommits(const QString &owner, const QString &name, const QString &branch, int n,
                               const QString &prefix) {
    // save() returns at once while m_file is empty, so the calls to addCommit() below do not
    // rewrite the whole file n times. The path must be back in place before the final save().
    const QString file = m_file;
    m_file.clear(); // one save at the end
    for (int i = 1; i <= n; ++i)
        addCommit(owner, name, branch, Commit{{}, prefix + QLatin1Char(' ') + QString::number(i), {}, {}, {}});
    m_file = file;
    save();
}

// The repository need not exist, and a second refusal for the same key replaces the first. Only
// handlers that call reach() obey it: the list of all repositories and the loopback routes answer
// as before.
void StandInBridge::refuse(const QString &owner, const QString &name, Refusal refusal) {
    m_refusals.insert(keyOf(owner, name), refusal);
}

void StandInBridge::stopRefusing(const QString &owner, const QString &name) { m_refusals.remove(keyOf(owner, name)); }

// The returned pointer leads into m_repositories. It survives the adding of other repositories,
// since std::map does not move its nodes, but not the removal of its own, so handlers use it
// within one request and do not keep it.
std::variant<StandInBridge::Repository *, StandInReply> StandInBridge::reach(const StandInRequest &request) {
    if (!m_server.accounts().userFor(request))
        return StandInReply::error(401, QStringLiteral("Sign in first."));
    const QString key = keyOf(request.params.value(QStringLiteral("owner")), request.params.value(QStringLiteral("name")));
    // Looked up before the repository itself, so a refusal also hides whether the repository
    // exists.
    if (const auto refusal = m_refusals.constFind(key); refusal != m_refusals.constEnd()) {
        // A given body is sent byte for byte, which allows replies that are not valid JSON;
        // otherwise the usual object with "message" is sent.
        StandInReply reply = refusal->body ? StandInReply{refusal->status, *refusal->body}
                                           : StandInReply::error(refusal->status, QStringLiteral("GitHub refused the request."));
        if (refusal->rateLimitRemaining)
            reply.headers.append(qMakePair(QByteArray("x-ratelimit-remaining"), refusal->rateLimitRemaining->toLatin1()));
        // In HTTP a plain number in this header is a wait in seconds, so the client is asked to
        // pause for a minute.
        if (refusal->status == 429)
            reply.headers.append(qMakePair(QByteArray("retry-after"), QByteArray("60")));
        return reply;
    }
    const auto it = m_repositories.find(key);
    if (it == m_repositories.end())
        return StandInReply::error(404, QStringLiteral("Not Found"));
    return &it->second;
}

// Checks the sign-in itself because the request names no repository for reach() to look up.
// Entries come out sorted by "owner/name", the order of the map, whatever order they were added
// in.
StandInReply StandInBridge::repositories(const StandInRequest &request) {
    if (!m_server.accounts().userFor(request))
        return StandInReply::error(401, QStringLiteral("Sign in first."));
    QJsonArray array;
    for (const auto &[key, repository] : m_repositories) {
        array.append(QJsonObject{{QStringLiteral("owner"), repository.owner},
                                 {QStringLiteral("name"), repository.name},
                                 {QStringLiteral("private"), repository.isPrivate},
                                 {QStringLiteral("accountLogin"), repository.owner},
                                 {QStringLiteral("accountType"), QStringLiteral("User")}});
    }
    return list(array);
}

StandInReply StandInBridge::install(const StandInRequest &request, const QString &page) {
    if (!m_server.accounts().userFor(request))
        return StandInReply::error(401, QStringLiteral("Sign in first."));
    // Counted before the address is built, so the first call carries state=1 and each later call a
    // new value. Starting and recovering share the counter: a recovery after one start gives
    // "installations/select_target?state=2".
    ++m_installStarts;
    // Runs before the reply is returned, so the sink sees the link before the client has the
    // address. The check matters because calling an empty std::function throws.
    if (m_returnLinkSink)
        m_returnLinkSink(kConnectedLink);
    return StandInReply::json({{QStringLiteral("url"), QStringLiteral("https://github.invalid/apps/tovrin/installations/%1?state=%2")
                                                           .arg(page)
                                                           .arg(m_installStarts)}});
}

// Shared by the commit list and the single commit so that both have the same shape. The date is
// sent in UTC without milliseconds, although the stored one keeps them. Without an author name the
// "name" member is left out altogether, which clients can tell apart from an empty name.
QJsonObject StandInBridge::commitJson(const Repository &repository, const Commit &commit) {
    QJsonObject author{{QStringLiteral("date"), commit.date.toUTC().toString(Qt::ISODate)}};
    if (commit.authorName)
        author.insert(QStringLiteral("name"), *commit.authorName);
    return QJsonObject{{QStringLiteral("sha"), commit.sha},
                       {QStringLiteral("html_url"), QStringLiteral("https://github.invalid/%1/%2/commit/%3")
                                                        .arg(repository.owner, repository.name, commit.sha)},
                       {QStringLiteral("commit"), QJsonObject{{QStringLiteral("message"), commit.message},
                                                             {QStringLiteral("author"), author}}}};
}

StandInReply StandInBridge::repository(const StandInRequest &request) {
    // The variant holds either a finished reply, which is passed on as it is, or the repository.
    // The other handlers that call reach() follow the same pattern.
    auto reached = reach(request);
    if (auto *reply = std::get_if<StandInReply>(&reached))
        return *reply;
    const Repository &r = *std::get<Repository *>(reached);
    return StandInReply::json({{QStringLiteral("owner"), QJsonObject{{QStringLiteral("login"), r.owner}}},
                               {QStringLiteral("name"), r.name},
                               {QStringLiteral("default_branch"), r.defaultBranch},
                               {QStringLiteral("private"), r.isPrivate}});
}

StandInReply StandInBridge::commits(const StandInRequest &request) {
    auto reached = reach(request);
    if (auto *reply = std::get_if<StandInReply>(&reached))
        return *reply;
    const Repository &r = *std::get<Repository *>(reached);
    // This parameter is matched against branch names only; a commit's sha finds nothing here. Full
    // decoding turns "feature%2Fx" into "feature/x", the form in which the branch is stored.
    const QString branch = request.query.queryItemValue(QStringLiteral("sha"), QUrl::FullyDecoded);
    const auto found = r.branches.find(branch.isEmpty() ? r.defaultBranch : branch);
    if (found == r.branches.end())
        return StandInReply::error(404, QStringLiteral("No commit found for SHA: ") + branch);
    // toInt() gives 0 for a missing or malformed number, which the limits raise to 1: such a
    // request gets one commit from the first page. A per_page of 500 is cut to 100.
    const int perPage = std::clamp(request.query.queryItemValue(QStringLiteral("per_page")).toInt(), 1, 100);
    const int page = std::max(1, request.query.queryItemValue(QStringLiteral("page")).toInt());
    std::optional<QDateTime> since;
    // Testing for presence keeps "not given" apart from "given but empty": the first means no
    // filter, the second fails to parse and gives 422.
    if (request.query.hasQueryItem(QStringLiteral("since"))) {
        since = QDateTime::fromString(request.query.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded),
                                      Qt::ISODateWithMs);
        if (!since->isValid())
            return StandInReply::error(422, QStringLiteral("Invalid since"));
    }
    QJsonArray array;
    qsizetype index = 0;
    // Page 3 with 2 per page starts at index 4 and takes indexes 4 and 5. The cast comes before
    // the multiplication so that a huge page number does not overflow int. A page past the end
    // gives an empty array.
    const qsizetype first = qsizetype(page - 1) * perPage;
    for (const Commit &c : found->second) {
        // Skipped commits do not advance index, so pages are counted over the filtered list. A
        // commit dated exactly at `since` is kept. The loop goes on after an old commit because
        // the list need not be in date order.
        if (since && c.date < *since)
            continue;
        if (index >= first && index < first + perPage)
            array.append(commitJson(r, c));
        ++index;
    }
    return list(array);
}

StandInReply StandInBridge::branches(const StandInRequest &request) {
    auto reached = reach(request);
    if (auto *reply = std::get_if<StandInReply>(&reached))
        return *reply;
    QJsonArray array;
    // Names come out in the sorted order of the map, all in one reply without paging.
    for (const auto &[name, commits] : std::get<Repository *>(reached)->branches)
        array.append(QJsonObject{{QStringLiteral("name"), name}});
    return list(array);
}

StandInReply StandInBridge::commit(const StandInRequest &request) {
    auto reached = reach(request);
    if (auto *reply = std::get_if<StandInReply>(&reached))
        return *reply;
    const Repository &r = *std::get<Repository *>(reached);
    const QString sha = request.params.value(QStringLiteral("sha"));
    // A commit can sit on several branches after addBranch() copied them; the first branch by name
    // that has it wins. The sha must match in full, a shortened one gives 404.
    for (const auto &[name, commits] : r.branches) {
        for (const Commit &c : commits) {
            if (c.sha != sha)
                continue;
            QJsonObject json = commitJson(r, c);
            const QJsonArray files = c.files.isEmpty() ? generatedFiles(c) : c.files;
            // The totals are summed from the very files that are sent, so the two agree. Files
            // with 3 and 2 additions and 1 and 0 deletions give 5, 1 and a total of 6; an entry
            // without numbers counts as 0.
            qint64 additions = 0;
            qint64 deletions = 0;
            for (const QJsonValue &f : files) {
                additions += f.toObject().value(QStringLiteral("additions")).toInteger();
                deletions += f.toObject().value(QStringLiteral("deletions")).toInteger();
            }
            json.insert(QStringLiteral("stats"), QJsonObject{{QStringLiteral("additions"), additions},
                                                             {QStringLiteral("deletions"), deletions},
                                                             {QStringLiteral("total"), additions + deletions}});
            json.insert(QStringLiteral("files"), files);
            return StandInReply::json(json);
        }
    }
    return StandInReply::error(404, QStringLiteral("No commit found for SHA: ") + sha);
}

// A body that is not a JSON object reads as an empty one, so it ends in the same 400 as missing
// names. Naming an existing repository updates it and still answers 201.
StandInReply StandInBridge::addRepositoryRoute(const StandInRequest &request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString owner = body.value(QStringLiteral("owner")).toString();
    const QString name = body.value(QStringLiteral("name")).toString();
    if (owner.isEmpty() || name.isEmpty())
        return StandInReply::error(400, QStringLiteral("owner and name are required"));
    addRepository(owner, name, body.value(QStringLiteral("defaultBranch")).toString(QStringLiteral("main")),
                  body.value(QStringLiteral("private")).toBool());
    return StandInReply::json({{QStringLiteral("fullName"), keyOf(owner, name)}}, 201);
}

StandInReply StandInBridge::addCommitRoute(const StandInRequest &request) {
    const QString owner = request.params.value(QStringLiteral("owner"));
    const QString name = request.params.value(QStringLiteral("name"));
    // Checked here because addCommit() would throw for an unknown repository instead of giving a
    // 404.
    const auto found = m_repositories.find(keyOf(owner, name));
    if (found == m_repositories.end())
        return StandInReply::error(404, QStringLiteral("Not Found"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // The message must be a string but may be empty; a missing one or a number is turned down.
    if (!body.value(QStringLiteral("message")).isString())
        return StandInReply::error(400, QStringLiteral("message is required"));
    // Optional members are passed on as empty values for others to fill in: addCommit() replaces
    // an empty sha and an invalid date, and commit() generates a file when the list is empty.
    Commit commit{body.value(QStringLiteral("sha")).toString(), body.value(QStringLiteral("message")).toString(),
                  body.contains(QStringLiteral("author"))
                      ? std::optional<QString>(body.value(QStringLiteral("author")).toString())
                      : std::nullopt,
                  QDateTime::fromString(body.value(QStringLiteral("date")).toString(), Qt::ISODateWithMs),
                  body.value(QStringLiteral("files")).toArray()};
    const QString sha = addCommit(owner, name,
                                  body.value(QStringLiteral("branch")).toString(found->second.defaultBranch),
                                  std::move(commit));
    return StandInReply::json({{QStringLiteral("sha"), sha}}, 201);
}

// A missing or unreadable file simply leaves the bridge without repositories, as on a first run
// with a new data folder.
void StandInBridge::load() {
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonArray repositories = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("repositories")).toArray();
    for (const QJsonValue &value : repositories) {
        const QJsonObject o = value.toObject();
        Repository r{o.value(QStringLiteral("owner")).toString(), o.value(QStringLiteral("name")).toString(),
                     o.value(QStringLiteral("defaultBranch")).toString(QStringLiteral("main")),
                     o.value(QStringLiteral("private")).toBool(), {}};
        const QJsonObject branches = o.value(QStringLiteral("branches")).toObject();
        for (auto it = branches.begin(); it != branches.end(); ++it) {
            // Indexed before the commits are read so that a branch without commits survives a
            // restart. Appending keeps the newest-first order in which save() wrote them.
            QList<Commit> &commits = r.branches[it.key()];
            for (const QJsonValue &c : it.value().toArray()) {
                const QJsonObject co = c.toObject();
                commits.append(Commit{co.value(QStringLiteral("sha")).toString(),
                                      co.value(QStringLiteral("message")).toString(),
                                      co.contains(QStringLiteral("author"))
                                          ? std::optional<QString>(co.value(QStringLiteral("author")).toString())
                                          : std::nullopt,
                                      QDateTime::fromString(co.value(QStringLiteral("date")).toString(), Qt::ISODateWithMs),
                                      co.value(QStringLiteral("files")).toArray()});
            }
        }
        // The key is built from r before the assignment moves its contents away.
        m_repositories[keyOf(r.owner, r.name)] = std::move(r);
    }
}

// Writes the whole state each time, in the form load() reads back.
void StandInBridge::save() const {
    if (m_file.isEmpty())
        return;
    QJsonArray repositories;
    for (const auto &[key, r] : m_repositories) {
        QJsonObject branches;
        for (const auto &[name, commits] : r.branches) {
            QJsonArray list;
            for (const Commit &c : commits) {
                // Milliseconds are kept so that a `since` filter picks the same commits after a
                // reload.
                QJsonObject co{{QStringLiteral("sha"), c.sha},
                               {QStringLiteral("message"), c.message},
                               {QStringLiteral("date"), c.date.toUTC().toString(Qt::ISODateWithMs)},
                               {QStringLiteral("files"), c.files}};
                // Written only when set; load() tests for the member's presence to restore a
                // commit without an author name.
                if (c.authorName)
                    co.insert(QStringLiteral("author"), *c.authorName);
                list.append(co);
            }
            branches.insert(name, list);
        }
        repositories.append(QJsonObject{{QStringLiteral("owner"), r.owner},
                                        {QStringLiteral("name"), r.name},
                                        {QStringLiteral("defaultBranch"), r.defaultBranch},
                                        {QStringLiteral("private"), r.isPrivate},
                                        {QStringLiteral("branches"), branches}});
    }
    // QSaveFile writes to a temporary file and replaces the old one only in commit(), so an
    // interrupted write leaves the previous state in place.
    QSaveFile file(m_file);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("repositories"), repositories}}).toJson());
        file.commit();
    }
}

} // namespace tovrin::test

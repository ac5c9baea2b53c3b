/*
 * Turns connections and commit links into database rows and back, and holds the small value rules
 * they rely on. Enums travel as text through one name table each, which both directions share, so
 * a written name reads back as the same value. Sync results pass through here on their way to
 * storage: link ids and shortened messages are built first, then whole objects become companions.
 * Nothing here keeps state or touches the database.
 */
#include "features/repos/domain/repo_connection.h"

#include <QHash>

#include <array>

namespace tovrin {

namespace {

// The enumerator's number is the index, so value must be a declared one, numbered from 0 without
// gaps.
template <class E, size_t N>
QString nameOf(const std::array<const char *, N> &names, E value) {
    return QString::fromLatin1(names[size_t(value)]);
}

// The match is exact, case included: "Close" is not "close" and gives the fallback.
template <class E, size_t N>
E fromName(const std::array<const char *, N> &names, const QString &name, E fallback) {
    for (size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i]))
            return E(i);
    }
    return fallback;
}

// Each table must follow its enum's declaration order. These texts are stored, so after renaming
// one, rows holding the old text would read as the fallback.
constexpr std::array<const char *, 3> kStatusNames{"connected", "needsReconnect", "expired"};
constexpr std::array<const char *, 2> kActionNames{"close", "link"};
constexpr std::array<const char *, 3> kSourceNames{"message", "branch", "pullRequestTitle"};

} // namespace

QString repoConnectionStatusName(RepoConnectionStatus status) { return nameOf(kStatusNames, status); }
QString commitActionName(CommitAction action) { return nameOf(kActionNames, action); }
QString commitReferenceSourceName(CommitReferenceSource source) { return nameOf(kSourceNames, source); }

RepoConnectionStatus repoConnectionStatusFromName(const QString &name) {
    return fromName(kStatusNames, name, RepoConnectionStatus::needsReconnect);
}
CommitAction commitActionFromName(const QString &name) { return fromName(kActionNames, name, CommitAction::link); }
CommitReferenceSource commitReferenceSourceFromName(const QString &name) {
    return fromName(kSourceNames, name, CommitReferenceSource::message);
}

// An empty optional in changes means "leave as it is", so emptying a field needs its own clear
// flag.
RepoConnection RepoConnection::copyWith(const QDateTime &updated, const Changes &changes) const {
    RepoConnection copy = *this;
    copy.updatedAt = updated;
    if (changes.defaultBranch)
        copy.defaultBranch = *changes.defaultBranch;
    if (changes.trackedBranch)
        copy.trackedBranch = changes.trackedBranch;
    if (changes.clearTrackedBranch)
        copy.trackedBranch.reset();
    if (changes.status)
        copy.status = *changes.status;
    if (changes.projectId)
        copy.projectId = changes.projectId;
    if (changes.clearTokenExpiry)
        copy.tokenExpiresAt.reset();
    if (changes.lastSyncedSha)
        copy.lastSyncedSha = changes.lastSyncedSha;
    // Leaves lastSyncedAt alone: without a cursor, the next sync uses that time as its lower
    // bound. A branch change sets it to now along with this flag, so reading starts from the
    // change.
    if (changes.clearCursor)
        copy.lastSyncedSha.reset();
    if (changes.lastSyncedAt)
        copy.lastSyncedAt = changes.lastSyncedAt;
    return copy;
}

// Values are matched by position, so they must follow the struct's field order; swapping two
// neighbours of one type, such as owner and name, would still compile.
RepoConnection RepoConnection::fromRecord(const db::RepoConnectionRecord &r) {
    return RepoConnection{r.id,
                          r.owner,
                          r.name,
                          r.defaultBranch,
                          r.trackedBranch,
                          repoConnectionStatusFromName(r.status),
                          r.projectId,
                          r.tokenExpiresAt,
                          r.lastSyncedSha,
                          r.lastSyncedAt,
                          r.createdAt,
                          r.updatedAt};
}

// The argument order differs from the struct's: both timestamps come before the default branch.
db::RepoConnectionsCompanion RepoConnection::toCompanion() const {
    return db::RepoConnectionsCompanion::insert(id, owner, name, createdAt, updatedAt, defaultBranch, trackedBranch,
                                                projectId, repoConnectionStatusName(status), tokenExpiresAt,
                                                lastSyncedSha, lastSyncedAt);
}

// Built from its inputs alone, so reading a commit again through the same connection gives the
// same id and the stored link is recognised. For example, c1, abc and t9 give "github:c1:abc:t9".
QString CommitLink::idFor(const QString &connectionId, const QString &sha, const QString &taskId) {
    return QStringLiteral("github:") + connectionId + QLatin1Char(':') + sha + QLatin1Char(':') + taskId;
}

QString CommitLink::boundedMessage(const QString &message) {
    if (message.size() <= kMessageBound)
        return message;
    qsizetype cut = kMessageBound - 1;
    // With 8001 units, cut is 7999 and the last one kept is at index 7998. If that opens a
    // surrogate pair, it is dropped too, leaving 7998 plus the ellipsis.
    if (message.at(cut - 1).isHighSurrogate())
        --cut;
    return message.left(cut) + QChar(0x2026);
}

QString CommitLink::shortSha() const { return sha.size() >= 8 ? sha.left(7) : sha; }

QString CommitLink::subject() const {
    const qsizetype end = message.indexOf(QLatin1Char('\n'));
    // Trimming also drops the carriage return of a CRLF line end. A message that starts with a
    // newline gives an empty subject.
    return QStringView(message).first(end < 0 ? message.size() : end).trimmed().toString();
}

CommitLink CommitLink::fromRecord(const db::CommitLinkRecord &r) {
    return CommitLink{r.id,
                      r.repoConnectionId,
                      r.taskId,
                      r.sha,
                      r.taskKey,
                      r.branch,
                      commitActionFromName(r.action),
                      commitReferenceSourceFromName(r.source),
                      r.message,
                      r.authorName,
                      r.url,
                      r.authoredAt,
                      r.createdAt};
}

db::CommitLinksCompanion CommitLink::toCompanion() const {
    return db::CommitLinksCompanion::insert(id, repoConnectionId, taskId, sha, taskKey, commitActionName(action),
                                            commitReferenceSourceName(source), message, authoredAt, createdAt, branch,
                                            authorName, url);
}

QString CommitReference::toString() const {
    return QStringLiteral("CommitReference(%1, %2, %3)")
        .arg(key, commitActionName(action), commitReferenceSourceName(source));
}

// Uses the same three fields as the equality, so equal references hash alike, as QHash and QSet
// require.
size_t qHash(const CommitReference &reference, size_t seed) {
    return qHashMulti(seed, reference.key, int(reference.action), int(reference.source));
}

} // namespace tovrin

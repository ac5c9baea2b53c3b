/*
 * Answers sync pulls and pushes from records held in memory, and lets a caller replace one pull's
 * answer or refuse the pushes of one device. Pull and push first resolve the request to an account
 * and answer 401 without one. An account keeps two indexes that must change together: byKey finds
 * the copy held under "kind/clientId", and bySeq orders those keys by number. The numbers come
 * from m_sequence, which all accounts share, so a pull can merge the records of several accounts
 * into one order and describe its place with one cursor. Writing a record again gives it a new
 * number, which puts it in front of devices already past the old one.
 */
#include "support/standin/standin_sync.h"

#include "support/standin/standin_accounts.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace tovrin::test {

// The handlers keep `this`, so the object has to stay at the same address for as long as the
// server can call its routes.
StandInSync::StandInSync(StandInServer &server) : m_server(server) {
    server.addRoute(kPullRoute, [this](const StandInRequest &r) { return pull(r); });
    server.addRoute(kPushRoute, [this](const StandInRequest &r) { return push(r); });
    server.addRoute(kRefusePushesRoute, [this](const StandInRequest &r) {
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        // A body that is empty, is no JSON object or has no whole number as its status gives 409.
        const int status = body.value(QStringLiteral("status")).toInt(409);
        // A status outside the range, such as 200 or 503, returns before the switch is touched, so
        // a refusal already in force goes on.
        if (status < 400 || status > 499)
            return StandInReply::error(400, QStringLiteral("status must be from 400 to 499."));
        refusePushesFrom(status, body.value(QStringLiteral("message")).toString(), {}, body.value(QStringLiteral("kind")).toString());
        return StandInReply::json(QJsonObject{{QStringLiteral("refusing"), status}});
    });
    server.addRoute(kStopRefusingRoute, [this](const StandInRequest &) {
        stopRefusingPushes();
        return StandInReply::json(QJsonObject{{QStringLiteral("refusing"), false}});
    });
    server.addRoute(kNextPullRoute, [this](const StandInRequest &r) {
        if (r.body.isEmpty())
            return StandInReply::error(400, QStringLiteral("The body is the page to serve."));
        std::optional<QString> userId;
        if (r.query.hasQueryItem(QStringLiteral("email"))) {
            // Fully decoded, so that a "%40" in the address is looked up as "@".
            const QString email = r.query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded);
            userId = m_server.accounts().ownerOfEmail(email);
            if (!userId)
                return StandInReply::error(404, QStringLiteral("No account has that address."));
        }
        // Without "email" the user id stays unset and the next pull of any signed-in account takes
        // the page.
        answerNextPull(r.body, {}, userId);
        return StandInReply::json(QJsonObject{{QStringLiteral("handed"), r.body.size()}});
    });
    server.addRoute(kWithdrawPageRoute, [this](const StandInRequest &) {
        withdrawPage();
        return StandInReply::json(QJsonObject{{QStringLiteral("handed"), false}});
    });
}

void StandInSync::answerNextPull(QByteArray page, const QByteArray &authorization, const std::optional<QString> &userId) {
    m_handedPage = HandedPage{std::move(page), authorization, userId};
}

// The assignment replaces a refusal in force as a whole, the device it had picked included. With
// an empty authorization the next push therefore picks a device anew.
void StandInSync::refusePushesFrom(int status, const QString &message, const QByteArray &authorization, const QString &kind) {
    m_deviceRefusal = DeviceRefusal{status, message, authorization, kind};
}

void StandInSync::stopRefusingPushes() {
    // Tested before the reset, so that stopping when nothing is refused sends no notice.
    if (m_deviceRefusal && m_noticeSink)
        m_noticeSink(QStringLiteral("pushes are accepted again from every device"));
    m_deviceRefusal.reset();
}

std::optional<QString> StandInSync::user(const StandInRequest &request) { return m_server.accounts().userFor(request); }

// Serves the page handed over if this caller may take it; otherwise gathers what the caller can
// see after the cursor and cuts one page from it.
StandInReply StandInSync::pull(const StandInRequest &request) {
    const std::optional<QString> userId = user(request);
    if (!userId)
        return StandInReply::error(401, QStringLiteral("Sign in first."));
    const bool hasSince = request.query.hasQueryItem(QStringLiteral("since"));
    const bool hasSinceId = request.query.hasQueryItem(QStringLiteral("sinceId"));
    // Looked at before the cursor is judged, so a pull with half a cursor still takes the page.
    // The header and the account both have to match; an empty header or an unset account matches
    // any caller.
    if (m_handedPage && (m_handedPage->authorization.isEmpty() || m_handedPage->authorization == request.header("Authorization")) &&
        (!m_handedPage->userId || *m_handedPage->userId == *userId)) {
        StandInReply handed;
        // The exchange empties the member while the body is taken out, so the page is served once
        // and the next pull gets records again. The reply keeps its defaults, status 200 and the
        // JSON content type, even when the body is no JSON.
        handed.body = std::exchange(m_handedPage, std::nullopt)->body;
        if (m_noticeSink)
            m_noticeSink(QStringLiteral("the page handed over answered a pull of %1")
                              .arg(m_server.accounts().profileOf(*userId).value(QStringLiteral("email")).toString()));
        return handed;
    }
    // The id is checked for presence alone; the place to go on from is taken from "since".
    if (hasSince != hasSinceId)
        return StandInReply::error(400, QStringLiteral("A cursor needs both since and sinceId."));
    // Numbers start at 1, so 0 lies before every record and a pull without a cursor starts at the
    // first.
    qint64 after = 0;
    if (hasSince) {
        bool ok = false;
        after = request.query.queryItemValue(QStringLiteral("since")).toLongLong(&ok);
        if (!ok || after < 0)
            return StandInReply::error(400, QStringLiteral("Unknown cursor."));
    }
    // The account's own records and those of the projects shared with it, in sequence order.
    std::map<qint64, QJsonValue> visible;
    // Adds one account's records after the cursor to `visible`. An empty projectId takes them all;
    // otherwise a record has to belong to that project, and entries that are no records are left
    // out because they belong to none.
    const auto collect = [&](const QString &accountId, const QString &projectId) {
        const Account &account = m_accounts[accountId];
        // upper_bound leaves out the cursor's own number: after 7 the walk starts at 8 or the next
        // number there is.
        for (auto it = account.bySeq.upper_bound(after); it != account.bySeq.end(); ++it) {
            const Stored &stored = account.byKey.value(it->second);
            if (stored.entry && projectId.isEmpty())
                visible.emplace(it->first, *stored.entry);
            else if (!stored.entry && (projectId.isEmpty() || (m_sharing.projectOf && m_sharing.projectOf(stored.json) == projectId)))
                visible.emplace(it->first, stored.json);
        }
    };
    collect(*userId, QString());
    if (m_sharing.sharedWith)
        for (const auto &[home, projectId] : m_sharing.sharedWith(*userId))
            collect(home, projectId);
    QJsonArray records;
    auto it = visible.begin();
    qint64 last = after;
    QString lastKey;
    // With a page size of 2 and the numbers 3, 5 and 9 visible, the page holds 3 and 5, the cursor
    // says 5, and `it` rests on 9, which makes hasMore true. The pull since 5 then brings 9 and
    // hasMore is false.
    for (; it != visible.end() && records.size() < m_pageSize; ++it) {
        records.append(it->second);
        last = it->first;
        // An entry that is no object reads as an empty one here, which makes its key just "/".
        const QJsonObject json = it->second.toObject();
        lastKey = json.value(QStringLiteral("kind")).toString() + u'/' + json.value(QStringLiteral("clientId")).toString();
    }
    QJsonObject reply{{QStringLiteral("records"), records}, {QStringLiteral("hasMore"), it != visible.end()}};
    // The number goes out as text, which the next pull reads with toLongLong; many JSON readers
    // hold numbers as doubles, which are not exact above 2^53. An empty page carries a null
    // cursor.
    reply.insert(QStringLiteral("cursor"), records.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                             : QJsonValue(QJsonObject{{QStringLiteral("since"), QString::number(last)},
                                                                                      {QStringLiteral("sinceId"), lastKey}}));
    return StandInReply::json(reply);
}

// The checks on the whole push (device refusal, size, shape, m_refusal) run before any record is
// stored, so a push refused by them changes nothing in the account.
StandInReply StandInSync::push(const StandInRequest &request) {
    const std::optional<QString> userId = user(request);
    if (!userId)
        return StandInReply::error(401, QStringLiteral("Sign in first."));
    if (m_deviceRefusal) {
        // The first push after the switch was set names the device, even when it holds no record
        // of the refused kind and goes through itself.
        if (m_deviceRefusal->authorization.isEmpty()) {
            m_deviceRefusal->authorization = request.header("Authorization");
            if (m_noticeSink)
                m_noticeSink(QStringLiteral("every push from the device that just pushed is now refused with %1").arg(m_deviceRefusal->status));
        }
        const auto holdsKind = [&] {
            // A body that cannot be parsed yields no records, so with a kind set it passes on to
            // the shape check below and is answered 400.
            const QJsonArray records = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("records")).toArray();
            return std::any_of(records.begin(), records.end(), [&](const QJsonValue &r) {
                return r.toObject().value(QStringLiteral("kind")).toString() == m_deviceRefusal->kind;
            });
        };
        if (request.header("Authorization") == m_deviceRefusal->authorization && (m_deviceRefusal->kind.isEmpty() || holdsKind()))
            return StandInReply::error(m_deviceRefusal->status, m_deviceRefusal->message.isEmpty() ? QStringLiteral("Refused.")
                                                                                                   : m_deviceRefusal->message);
    }
    if (request.body.size() > m_maxPushBytes)
        return StandInReply::error(413, QStringLiteral("Too many changes at once."));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value(QStringLiteral("records")).isArray())
        return StandInReply::error(400, QStringLiteral("Expected {\"records\": [...]}."));
    // Goes through the whole batch before the storing loop; the first record with a status other
    // than 0 decides the answer.
    if (m_refusal)
        for (const QJsonValue &entry : doc.object().value(QStringLiteral("records")).toArray())
            if (const int status = m_refusal(entry.toObject()); status != 0)
                return StandInReply::error(status, QStringLiteral("Refused."));
    if (m_sharing.beforePush)
        m_sharing.beforePush(*userId, doc.object().value(QStringLiteral("records")).toArray());
    QJsonArray outcomes;
    for (const QJsonValue &entry : doc.object().value(QStringLiteral("records")).toArray()) {
        const QJsonObject r = entry.toObject();
        const QString kind = r.value(QStringLiteral("kind")).toString();
        const QString clientId = r.value(QStringLiteral("clientId")).toString();
        // isDouble is true for any JSON number, whole ones included.
        if (kind.isEmpty() || clientId.isEmpty() || !r.value(QStringLiteral("rev")).isDouble() ||
            !r.value(QStringLiteral("data")).isObject())
            return StandInReply::error(422, QStringLiteral("A record is incomplete."));
        const qint64 rev = r.value(QStringLiteral("rev")).toInteger();
        const QDateTime updatedAt = QDateTime::fromString(r.value(QStringLiteral("updatedAt")).toString(), Qt::ISODateWithMs);
        QString status = QStringLiteral("applied");
        const QString key = kind + u'/' + clientId;
        // Each record on its own: a refused one does not stop the rest of the batch.
        const std::optional<QString> keeper = m_sharing.storeFor ? m_sharing.storeFor(*userId, r) : userId;
        // storeFor may name another account than the sender's, the one that keeps a shared
        // project. No keeper at all means the record is refused.
        if ((m_forbidden && m_forbidden(r)) || !keeper) {
            status = QStringLiteral("forbidden");
        } else {
            Account &account = m_accounts[*keeper];
            auto found = account.byKey.find(key);
            // Weighed as a pull weighs what it brings: at an equal revision only a strictly later
            // time replaces the copy held; one not later is taken as that copy ("applied", kept).
            const bool wins = found == account.byKey.end() || rev > found->rev ||
                              (rev == found->rev && (!found->updatedAt.isValid() || updatedAt > found->updatedAt));
            if (wins) {
                // The old number has to leave bySeq while `found` still tells it. The insert below
                // overwrites it, and the key would then be listed under two numbers and pulled
                // twice.
                if (found != account.byKey.end())
                    account.bySeq.erase(found->seq);
                // If the copy held has number 4 and m_sequence is 9, the new one gets 10, so a
                // device whose cursor says 9 still receives the change.
                const qint64 seq = ++m_sequence;
                account.byKey.insert(key, Stored{seq, rev, updatedAt, r});
                account.bySeq.emplace(seq, key);
                m_applied.append({key, r});
            } else if (rev < found->rev) {
                status = QStringLiteral("stale");
            }
        }
        outcomes.append(QJsonObject{{QStringLiteral("clientId"), clientId},
                                    {QStringLiteral("kind"), kind},
                                    {QStringLiteral("rev"), rev},
                                    {QStringLiteral("status"), status}});
    }
    return StandInReply::json(QJsonObject{{QStringLiteral("outcomes"), outcomes}});
}

// Revisions are not compared, so this replaces even a higher one, and the record does not show up
// in appliedPushes().
void StandInSync::inject(const QString &userId, const QJsonObject &record) {
    Account &account = m_accounts[userId];
    const QString key = record.value(QStringLiteral("kind")).toString() + u'/' + record.value(QStringLiteral("clientId")).toString();
    if (auto found = account.byKey.find(key); found != account.byKey.end())
        account.bySeq.erase(found->seq);
    const qint64 seq = ++m_sequence;
    account.byKey.insert(key, Stored{seq, record.value(QStringLiteral("rev")).toInteger(),
                                     QDateTime::fromString(record.value(QStringLiteral("updatedAt")).toString(), Qt::ISODateWithMs), record});
    account.bySeq.emplace(seq, key);
}

void StandInSync::injectEntry(const QString &userId, const QJsonValue &entry) {
    Account &account = m_accounts[userId];
    const qint64 seq = ++m_sequence;
    // The number is part of the key, so two injected entries do not replace each other.
    const QString key = QStringLiteral("entry/%1").arg(seq);
    account.byKey.insert(key, Stored{seq, 0, {}, {}, entry});
    account.bySeq.emplace(seq, key);
}

void StandInSync::moveRecords(const QString &fromUserId, const QString &toUserId,
                              const std::function<bool(const QJsonObject &)> &which) {
    // A move within one account would only renumber the records and send them to its devices
    // again.
    if (fromUserId == toUserId)
        return;
    Account &from = m_accounts[fromUserId];
    Account &to = m_accounts[toUserId];
    // A copy of the keys, because the loop removes from the hash it would otherwise be walking.
    const QList<QString> keys = from.byKey.keys();
    for (const QString &key : keys) {
        const Stored stored = from.byKey.value(key);
        if (!which(stored.json))
            continue;
        from.bySeq.erase(stored.seq);
        from.byKey.remove(key);
        // A copy the receiving account already holds under the key gives way whatever its
        // revision, and its number goes with it.
        if (auto found = to.byKey.find(key); found != to.byKey.end())
            to.bySeq.erase(found->seq);
        const qint64 seq = ++m_sequence;
        to.byKey.insert(key, Stored{seq, stored.rev, stored.updatedAt, stored.json});
        to.bySeq.emplace(seq, key);
    }
}

QHash<QString, QJsonObject> StandInSync::records(const QString &userId) const {
    QHash<QString, QJsonObject> out;
    const auto account = m_accounts.constFind(userId);
    // constFind leaves m_accounts as it is, where operator[] would add an empty account for an
    // unknown user.
    if (account != m_accounts.constEnd())
        for (auto it = account->byKey.constBegin(); it != account->byKey.constEnd(); ++it)
            if (!it->entry)
                out.insert(it.key(), it->json);
    return out;
}

std::optional<QJsonObject> StandInSync::record(const QString &userId, const QString &kind, const QString &clientId) const {
    const auto account = m_accounts.constFind(userId);
    if (account == m_accounts.constEnd())
        return std::nullopt;
    const auto it = account->byKey.constFind(kind + u'/' + clientId);
    if (it == account->byKey.constEnd())
        return std::nullopt;
    return it->json;
}

int StandInSync::recordCount(const QString &userId) const {
    const auto account = m_accounts.constFind(userId);
    return account == m_accounts.constEnd() ? 0 : int(account->byKey.size());
}

} // namespace tovrin::test

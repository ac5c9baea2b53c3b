#pragma once

#include "support/standin/standin_server.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <map>
#include <optional>

namespace tovrin::test {

// The sync routes of the stand-in server: records kept in memory per account. A push applies a
// record when the account holds none, or the pushed revision is higher, or the revisions are
// equal and the pushed change is strictly later. At an equal revision and a time not later the
// account keeps the copy it holds and answers "applied" all the same (a repeated push is not
// taken again); a lower revision is "stale". Every record taken gets the next number of one
// sequence; a pull gives
// the account's records after the cursor's number in that order, "since" being the number and
// "sinceId" the record's kind and id.
class StandInSync {
public:
    static inline const QString kPullRoute = QStringLiteral("GET /api/v1/tovrin/sync/pull");
    static inline const QString kPushRoute = QStringLiteral("POST /api/v1/tovrin/sync/push");
    // The switch below over HTTP, for trying the program: a body {"status": 409, "message": "…"}
    // starts it, DELETE stops it.
    static inline const QString kRefusePushesRoute = QStringLiteral("POST /standin/sync/refuse-pushes");
    static inline const QString kStopRefusingRoute = QStringLiteral("DELETE /standin/sync/refuse-pushes");
    // The page switch below over HTTP: the body is the page, served as it is; "?email=" keeps it
    // for that account's devices. DELETE withdraws a page not served yet.
    static inline const QString kNextPullRoute = QStringLiteral("POST /standin/sync/next-pull");
    static inline const QString kWithdrawPageRoute = QStringLiteral("DELETE /standin/sync/next-pull");

    explicit StandInSync(StandInServer &server);

    void setPageSize(int records) { m_pageSize = records; }
    // A push body larger than this is answered 413.
    void setMaxPushBytes(qint64 bytes) { m_maxPushBytes = bytes; }
    // Verdict "forbidden" for every pushed record this answers true for.
    void setForbidden(std::function<bool(const QJsonObject &record)> forbidden) { m_forbidden = std::move(forbidden); }
    // A push holding a record this answers a status other than 0 for is refused whole with it.
    void setRefusal(std::function<int(const QJsonObject &record)> refusal) { m_refusal = std::move(refusal); }

    // Refuses every push of one device (one access token) with `status` and `message` until
    // stopRefusingPushes(): the device whose token is `authorization` (the whole header), or when
    // none is given the device that sends the next push. Pulls still go through. With `kind`, only
    // a push holding a record of that kind is refused (so records sent alone are refused alone).
    void refusePushesFrom(int status, const QString &message = {}, const QByteArray &authorization = {}, const QString &kind = {});
    void stopRefusingPushes();
    // Told when the switch picks the device it refuses, and when it stops; and when a page
    // handed over is served.
    void setNoticeSink(std::function<void(const QString &notice)> sink) { m_noticeSink = std::move(sink); }

    // Answers one pull with `page` as it is, unchecked (damaged entries, a wrong cursor, no JSON
    // at all), instead of the account's records: the next pull of the device whose token is
    // `authorization` (the whole header), or when none is given of the next device to pull; with
    // `userId`, only a device of that account takes it. The cursor stays where the page's own
    // cursor puts it. Once; a new page replaces one not served yet.
    void answerNextPull(QByteArray page, const QByteArray &authorization = {}, const std::optional<QString> &userId = {});
    void withdrawPage() { m_handedPage.reset(); }

    // Files a record for the account as it is, unchecked, as a newer or faulty client might have
    // pushed it; it is pulled after everything filed before.
    void inject(const QString &userId, const QJsonObject &record);
    // Files an entry that is no record at all (5, null, "x", []), as a broken server might send
    // it; it is pulled in its place like a record, and is none of the account's records.
    void injectEntry(const QString &userId, const QJsonValue &entry);

    // Shared projects (the teams routes answer): the account whose copy keeps a pushed record,
    // nothing to refuse that record; and the (keeping account, project id) pairs whose records
    // a user pulls besides their own.
    struct Sharing {
        std::function<std::optional<QString>(const QString &userId, const QJsonObject &record)> storeFor;
        std::function<QList<QPair<QString, QString>>(const QString &userId)> sharedWith;
        std::function<QString(const QJsonObject &record)> projectOf;
        // Sees a push's records before any of them is judged (a deletion that cascades from a
        // refused one is refused whatever the order of the records).
        std::function<void(const QString &userId, const QJsonArray &records)> beforePush;
    };
    void setSharing(Sharing sharing) { m_sharing = std::move(sharing); }

    // Moves the records `which` answers true for from one account's copy to another's (a
    // hand-over); they are pulled again after everything filed before.
    void moveRecords(const QString &fromUserId, const QString &toUserId, const std::function<bool(const QJsonObject &)> &which);

    // The record the account holds, or nothing.
    std::optional<QJsonObject> record(const QString &userId, const QString &kind, const QString &clientId) const;
    int recordCount(const QString &userId) const;
    // Every pushed record the account took, in order: "kind/clientId" and the record as pushed.
    const QList<QPair<QString, QJsonObject>> &appliedPushes() const { return m_applied; }
    // Every record the account holds, by "kind/clientId".
    QHash<QString, QJsonObject> records(const QString &userId) const;

private:
    struct Stored {
        qint64 seq = 0;
        qint64 rev = 0;
        QDateTime updatedAt;
        QJsonObject json;
        // Pulled instead of `json` when set.
        std::optional<QJsonValue> entry{};
    };
    struct Account {
        QHash<QString, Stored> byKey;   // "kind/clientId"
        std::map<qint64, QString> bySeq;
    };

    StandInReply pull(const StandInRequest &request);
    StandInReply push(const StandInRequest &request);
    std::optional<QString> user(const StandInRequest &request);

    StandInServer &m_server;
    QHash<QString, Account> m_accounts;
    qint64 m_sequence = 0;
    int m_pageSize = 500;
    qint64 m_maxPushBytes = 8 * 1024 * 1024;
    std::function<bool(const QJsonObject &)> m_forbidden;
    std::function<int(const QJsonObject &)> m_refusal;
    QList<QPair<QString, QJsonObject>> m_applied;
    Sharing m_sharing;
    struct DeviceRefusal {
        int status = 0;
        QString message;
        // Empty until the next push picks its device.
        QByteArray authorization;
        // Empty: every push.
        QString kind{};
    };
    std::optional<DeviceRefusal> m_deviceRefusal;
    struct HandedPage {
        QByteArray body;
        QByteArray authorization;
        std::optional<QString> userId;
    };
    std::optional<HandedPage> m_handedPage;
    std::function<void(const QString &)> m_noticeSink;
};

} // namespace tovrin::test

/*
 * Carries sync pulls and pushes between the repository interface and the HTTP API. The repository
 * methods forward to the client, which builds each request, awaits the reply and parses it into
 * typed results. Failures surface as exceptions to whoever awaits the task.
 */
#include "core/network/api_client.h"
#include "core/sync/sync_remote_repository.h"

#include <QJsonArray>

namespace tovrin {

QCoro::Task<SyncPullPage> SyncClient::pull(std::optional<SyncCursor> cursor) {
    ApiQuery query;
    // Both cursor parts go together; without a cursor the query stays empty.
    if (cursor)
        query = {{QStringLiteral("since"), cursor->since}, {QStringLiteral("sinceId"), cursor->sinceId}};
    auto getting = m_api->get(kPullPath, true, std::move(query));
    const QJsonObject reply = co_await getting;
    co_return SyncPullPage::fromJson(reply);
}

// Joins already serialized records by hand: two give {"records":[a,b]}, none gives {"records":[]}.
QByteArray SyncClient::pushBody(const QList<SyncRecord> &records) {
    QByteArray body = "{\"records\":[";
    bool first = true;
    for (const SyncRecord &r : records) {
        const std::optional<QByteArray> json = r.toJsonBytes();
        // One unwritable record fails the whole batch before anything is sent.
        if (!json)
            throw std::invalid_argument("a sync record cannot be written as JSON");
        if (!first)
            body += ',';
        body += *json;
        first = false;
    }
    body += "]}";
    return body;
}

QCoro::Task<QList<SyncPushOutcome>> SyncClient::push(QList<SyncRecord> records) {
    auto sending = m_api->send(ApiRequest{"POST", kPushPath, {}, pushBody(records), true, true});
    const QJsonValue reply = co_await sending;
    if (!reply.isObject())
        throw ApiFormatError(QStringLiteral("The server's reply is not a JSON object."));
    QList<SyncPushOutcome> outcomes;
    const QJsonValue list = reply.toObject().value(QStringLiteral("outcomes"));
    // A missing or null list counts as no verdicts, so callers may get fewer outcomes than records
    // sent.
    if (list.isUndefined() || list.isNull())
        co_return outcomes;
    if (!list.isArray())
        throw ApiFormatError(QStringLiteral("Malformed sync reply: \"outcomes\" is not a list"));
    for (const QJsonValue &entry : list.toArray()) {
        if (!entry.isObject())
            throw ApiFormatError(QStringLiteral("Malformed sync reply: a verdict is not an object"));
        // Outcomes keep the reply's order and are not matched against the pushed records here.
        outcomes.append(SyncPushOutcome::fromJson(entry.toObject()));
    }
    co_return outcomes;
}

QCoro::Task<SyncPullPage> SyncApiRepository::pull(std::optional<SyncCursor> cursor) {
    auto pulling = m_client->pull(std::move(cursor));
    co_return co_await pulling;
}

QCoro::Task<QList<SyncPushOutcome>> SyncApiRepository::push(QList<SyncRecord> records) {
    auto pushing = m_client->push(std::move(records));
    co_return co_await pushing;
}

} // namespace tovrin

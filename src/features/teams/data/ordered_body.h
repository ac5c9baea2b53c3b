#pragma once

#include "core/network/api_client.h"
#include "core/network/api_failure.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace tovrin {

// Sends a body already written with its members in the documented order (see
// JsonFields::ordered); the reply is read as ApiClient reads it.
inline QCoro::Task<QJsonObject> sendOrderedBody(ApiClient &client, QByteArray verb, QString path, QByteArray body,
                                                bool authenticated = true) {
    auto sending = client.send(ApiRequest{std::move(verb), std::move(path), {}, std::move(body), authenticated, true});
    const QJsonValue reply = co_await sending;
    if (!reply.isObject())
        throw ApiFormatError(QStringLiteral("The server's reply is not a JSON object."));
    co_return reply.toObject();
}

// The same for a call whose reply is not read.
inline QCoro::Task<void> sendOrderedBodyIgnoringReply(ApiClient &client, QByteArray verb, QString path, QByteArray body) {
    auto sending = client.send(ApiRequest{std::move(verb), std::move(path), {}, std::move(body), true, false});
    co_await sending;
}

} // namespace tovrin

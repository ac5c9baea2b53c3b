#pragma once

#include "core/network/api_failure.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QNetworkAccessManager;
class QNetworkReply;

namespace tovrin {

// Limits of every attempt; tests shorten them.
struct ApiClientLimits {
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds sendTimeout{30000};
    std::chrono::milliseconds receiveTimeout{30000};
    // A larger reply is dropped unread as a server failure.
    qint64 maxReplyBytes = 32 * 1024 * 1024;
};

// Query parameters in order; values are percent-encoded completely ("+" included).
using ApiQuery = QList<QPair<QString, QString>>;

// One call, kept so that it can be sent again: every attempt builds its request afresh.
struct ApiRequest {
    QByteArray verb;
    QString path;
    ApiQuery query;
    std::optional<QByteArray> body;
    bool authenticated = true;
    // False: any reply body is accepted and ignored.
    bool readsBody = true;
};

// The one client of the maker's server: fixed headers, the bearer token, time-outs, and one
// refresh and repeat when the server refuses the token. Every unsuccessful reply and transport
// failure becomes an ApiFailure; a successful reply of the wrong shape an ApiFormatError.
// Talks only to https, or to http on this machine; follows redirects only within the origin,
// so the token never leaves it. Writes no log.
class ApiClient {
public:
    // Asked at the start of every attempt of an authenticated call.
    using TokenGetter = std::function<QCoro::Task<std::optional<QString>>()>;
    // Asked at most once per call, after a 401; true means a new token is stored.
    using TokenRefresher = std::function<QCoro::Task<bool>()>;

    ApiClient(QString baseUrl, TokenGetter accessToken, TokenRefresher tokenRefresher = {}, ApiClientLimits limits = {});
    ~ApiClient();
    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    // (GCC 12 mishandles co_await on temporaries: every awaited task gets a name first.)
    // T is QJsonObject, QJsonArray, QJsonValue (any body) or void (body ignored).
    template <class T = QJsonObject>
    QCoro::Task<T> get(QString path, bool authenticated = true, ApiQuery query = {}) {
        auto sending = send(ApiRequest{"GET", std::move(path), std::move(query), std::nullopt, authenticated, !std::is_void_v<T>});
        const QJsonValue reply = co_await sending;
        co_return decoded<T>(reply);
    }
    template <class T = QJsonObject>
    QCoro::Task<T> post(QString path, bool authenticated = true, std::optional<QJsonObject> body = std::nullopt) {
        auto sending = send(ApiRequest{"POST", std::move(path), {}, encoded(body), authenticated, !std::is_void_v<T>});
        const QJsonValue reply = co_await sending;
        co_return decoded<T>(reply);
    }
    template <class T = QJsonObject>
    QCoro::Task<T> put(QString path, QJsonObject body) {
        auto sending = send(ApiRequest{"PUT", std::move(path), {}, encoded(body), true, !std::is_void_v<T>});
        const QJsonValue reply = co_await sending;
        co_return decoded<T>(reply);
    }
    template <class T = QJsonObject>
    QCoro::Task<T> patch(QString path, QJsonObject body) {
        auto sending = send(ApiRequest{"PATCH", std::move(path), {}, encoded(body), true, !std::is_void_v<T>});
        const QJsonValue reply = co_await sending;
        co_return decoded<T>(reply);
    }
    // DELETE.
    template <class T = QJsonValue>
    QCoro::Task<T> remove(QString path) {
        auto sending = send(ApiRequest{"DELETE", std::move(path), {}, std::nullopt, true, !std::is_void_v<T>});
        const QJsonValue reply = co_await sending;
        co_return decoded<T>(reply);
    }

    // Runs the call; the reply body decoded (object, list, or null for an empty body or a
    // request that does not read it).
    QCoro::Task<QJsonValue> send(ApiRequest request, bool isRepeat = false);
    // The same call, the reply body as it came (for a reply whose parts go back as they came).
    QCoro::Task<QByteArray> sendForText(ApiRequest request, bool isRepeat = false);

    // Text of the "message" member of an error body: text as it is, a list's first element.
    static std::optional<QString> messageFrom(const QByteArray &body);
    // The full address of a call; nothing when it would leave the base address's origin.
    std::optional<QUrl> urlFor(const ApiRequest &request) const;

private:
    struct Attempt;
    QCoro::Task<Attempt> attempt(const ApiRequest &request);
    static QJsonValue decodeBody(const QByteArray &body);
    static std::optional<QByteArray> encoded(const std::optional<QJsonObject> &body);

    template <class T>
    static T decoded(const QJsonValue &value) {
        if constexpr (std::is_void_v<T>) {
            return;
        } else if constexpr (std::is_same_v<T, QJsonValue>) {
            return value;
        } else if constexpr (std::is_same_v<T, QJsonObject>) {
            if (!value.isObject())
                throw ApiFormatError(QStringLiteral("The server's reply is not a JSON object."));
            return value.toObject();
        } else {
            static_assert(std::is_same_v<T, QJsonArray>, "replies decode to QJsonObject, QJsonArray, QJsonValue or void");
            if (!value.isArray())
                throw ApiFormatError(QStringLiteral("The server's reply is not a JSON list."));
            return value.toArray();
        }
    }

    QUrl m_baseUrl;
    bool m_baseUrlAccepted = false;
    TokenGetter m_accessToken;
    TokenRefresher m_tokenRefresher;
    ApiClientLimits m_limits;
    std::unique_ptr<QNetworkAccessManager> m_network;
    // Expires with the client: a call resumed after the client is gone (its token came from a
    // slow keyring while the program shut down) ends there.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

// A token that can go into a header unchanged: printable ASCII without blanks.
bool isUsableBearerToken(const QString &token);

} // namespace tovrin

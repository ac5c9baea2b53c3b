/*
 * Carries one call to the server through a chain of coroutines. send() hands the request to
 * sendForText(), which awaits attempt() and judges the status; attempt() builds the address and
 * headers, waits for the reply and returns status, body and headers. Failures leave as exceptions:
 * attempt() throws when there is no usable HTTP reply, sendForText() for a status outside 200 to
 * 299, decodeBody() for text that is not JSON. The client can be destroyed while a call is
 * suspended, so attempt() checks after each wait that what it needs still exists.
 */
#include "core/network/api_client.h"

#include "core/config/flavor_config.h"
#include "core/config/platform_name.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tovrin {

// An attempt that got an HTTP status, a refusal such as 404 included. Header names are lower-case
// keys.
struct ApiClient::Attempt {
    std::optional<int> status;
    QByteArray body;
    QHash<QString, QString> headers;
};

namespace {

// The coroutine may resume from inside the reply's own finished signal, where Qt forbids deleting
// the sender directly, so deletion waits for the event loop.
struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

const QString kNoAnswerInTime = QStringLiteral("The server did not answer in time.");

// Transport failures without a usable reply. Our own texts: Qt's error strings name the URL,
// which can carry invitation tokens and cursors.
ApiFailure transportFailure(QNetworkReply::NetworkError error) {
    switch (error) {
    // An abort() and an expired transfer time-out can both end as a cancelled operation. attempt()
    // has sorted out its own aborts by their flags before it calls this, so a cancellation
    // arriving here reads as a time-out.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return ApiFailure(ApiFailureKind::network, kNoAnswerInTime);
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return ApiFailure(ApiFailureKind::network, QStringLiteral("Could not connect to the server."));
    case QNetworkReply::SslHandshakeFailedError:
        return ApiFailure(ApiFailureKind::server, QStringLiteral("The server's certificate was not accepted."));
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return ApiFailure(ApiFailureKind::server, QStringLiteral("The server sent the request elsewhere."));
    // NoError also lands here, when a reply finished without an HTTP status.
    default:
        return ApiFailure(ApiFailureKind::server, QStringLiteral("The server's reply could not be read."));
    }
}

// Relies on Qt numbering connection and proxy errors below ContentAccessDenied. A 404 arrives as
// ContentNotFoundError, which lies above it, so the result is false and the reply is judged by its
// status and body; RemoteHostClosedError gives true. The certificate and redirect errors are left
// to the status check in attempt().
bool isConnectionLevel(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error != QNetworkReply::SslHandshakeFailedError &&
           error != QNetworkReply::InsecureRedirectError && error != QNetworkReply::TooManyRedirectsError &&
           (error < QNetworkReply::ContentAccessDenied);
}

QString textOf(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default:
        return QStringLiteral("null");
    }
}

// Key and value are escaped separately, so only the separators added here stay bare: key "q" with
// value "a+b&c" becomes "q=a%2Bb%26c". Order and repeated keys are kept.
QString encodedQuery(const ApiQuery &query) {
    QStringList items;
    for (const auto &[key, value] : query)
        items << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(value));
    return items.join(QLatin1Char('&'));
}

} // namespace

// The bounds shut out the blank (0x20) and DEL (0x7F), leaving 0x21 to 0x7E, so toLatin1() in
// attempt() loses nothing. Emptiness needs its own test because all_of is true for an empty range.
bool isUsableBearerToken(const QString &token) {
    return !token.isEmpty() &&
           std::all_of(token.cbegin(), token.cend(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

// The address is judged once here, but the verdict is acted on in attempt(), so an unacceptable
// address shows as a failure of each call.
ApiClient::ApiClient(QString baseUrl, TokenGetter accessToken, TokenRefresher tokenRefresher, ApiClientLimits limits)
    : m_baseUrl(baseUrl, QUrl::StrictMode), m_baseUrlAccepted(FlavorConfigWrapper::isAcceptableBaseUrl(baseUrl)),
      m_accessToken(std::move(accessToken)), m_tokenRefresher(std::move(tokenRefresher)), m_limits(limits),
      m_network(std::make_unique<QNetworkAccessManager>()) {
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

// Defined here because the header only forward-declares QNetworkAccessManager, and unique_ptr
// needs the complete type to delete it.
ApiClient::~ApiClient() = default;

// No body and an empty object differ: the first sends no content type, the second sends "{}" as
// JSON.
std::optional<QByteArray> ApiClient::encoded(const std::optional<QJsonObject> &body) {
    if (!body)
        return std::nullopt;
    return QJsonDocument(*body).toJson(QJsonDocument::Compact);
}

std::optional<QUrl> ApiClient::urlFor(const ApiRequest &request) const {
    // Without the leading slash, base path "/v1" and "users" would run together as "/v1users".
    if (!request.path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QUrl url = m_baseUrl;
    QString basePath = url.path(QUrl::FullyEncoded);
    // Base path "/v1/" and "/users" must give "/v1/users", not a doubled slash.
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    // Tolerant mode keeps escapes already in the path: "a%2Fb" stays one segment, where the
    // default decoded mode would turn its "%" into "%25".
    url.setPath(basePath + request.path, QUrl::TolerantMode);
    if (request.query.isEmpty())
        url.setQuery(QString());
    else
        url.setQuery(encodedQuery(request.query), QUrl::TolerantMode);
    url.setFragment(QString());
    // Compares the finished address with the base, so a path that changed its origin is refused.
    // port() is -1 on both sides when neither names a port.
    if (!url.isValid() || url.scheme() != m_baseUrl.scheme() || url.host() != m_baseUrl.host() ||
        url.port() != m_baseUrl.port())
        return std::nullopt;
    return url;
}

// A blank body, as with a 204 reply, becomes null rather than a format error; decoded() then
// rejects that null where an object or list was asked for.
QJsonValue ApiClient::decodeBody(const QByteArray &body) {
    if (body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw ApiFormatError(QStringLiteral("The server's reply is not JSON."));
    if (document.isObject())
        return document.object();
    return document.array();
}

// Runs while a failure is being built, so it does not throw: an HTML error page, an empty list or
// a missing member gives nothing, and the status still reaches the caller. {"message":["too
// short","bad"]} gives "too short".
std::optional<QString> ApiClient::messageFrom(const QByteArray &body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue message = document.object().value(QStringLiteral("message"));
    if (message.isString())
        return message.toString();
    if (message.isArray() && !message.toArray().isEmpty())
        return textOf(message.toArray().first());
    return std::nullopt;
}

// Holds the request by reference across its waits, so the caller must keep it alive until the task
// ends; sendForText() keeps it in its own coroutine frame.
QCoro::Task<ApiClient::Attempt> ApiClient::attempt(const ApiRequest &request) {
    if (!m_baseUrlAccepted)
        throw ApiFailure(ApiFailureKind::server, QStringLiteral("The server address is not a secure (https) address."));
    const std::optional<QUrl> url = urlFor(request);
    if (!url)
        throw ApiFailure(ApiFailureKind::server, QStringLiteral("The request does not fit the server address."));

    QNetworkRequest networkRequest(*url);
    networkRequest.setRawHeader("Accept", "application/json");
    networkRequest.setRawHeader("x-tovrin-platform", platformWireName().toLatin1());
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Qt has a single transfer time-out for both directions, so the longer limit is used. It
    // measures time without progress, not the length of the whole call.
    networkRequest.setTransferTimeout(int(std::max(m_limits.sendTimeout, m_limits.receiveTimeout).count()));
    if (request.body)
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (request.authenticated && m_accessToken) {
        // Copied into the coroutine frame before the wait, since reading m_alive afterwards would
        // touch a client that may be gone.
        const std::weak_ptr<const bool> alive = m_alive;
        auto asked = m_accessToken();
        const std::optional<QString> token = co_await asked;
        if (alive.expired())
            throw ApiFailure(ApiFailureKind::network, QStringLiteral("The request was stopped as the program closed."));
        // Without a token the request still goes out, only lacking the header; a 401 can then
        // start the refresh in sendForText().
        if (token) {
            // A header with line breaks would smuggle in headers of its own.
            if (!isUsableBearerToken(*token))
                throw ApiFailure(ApiFailureKind::unauthorized, QStringLiteral("The stored sign-in is not usable."));
            networkRequest.setRawHeader("Authorization", "Bearer " + token->toLatin1());
        }
    }

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        m_network->sendCustomRequest(networkRequest, request.verb, request.body.value_or(QByteArray())));
    QNetworkReply *raw = reply.get();
    bool timedOut = false;
    bool tooLarge = false;
    QTimer connectLimit;
    connectLimit.setSingleShot(true);
    QObject::connect(&connectLimit, &QTimer::timeout, raw, [&timedOut, raw] {
        // Set before abort(), which itself emits finished and so can let the waiting code read the
        // flag.
        timedOut = true;
        raw->abort();
    });
    // Counted from the start of connecting, so a request queued behind others for the same
    // host is not cut off; a reused connection never starts the limit.
    QObject::connect(raw, &QNetworkReply::socketStartedConnecting, &connectLimit, [&connectLimit, this] {
        connectLimit.start(m_limits.connectTimeout);
    });
    // Once the request is out or headers have arrived, connecting is over and a slow answer falls
    // under the transfer time-out.
    QObject::connect(raw, &QNetworkReply::requestSent, &connectLimit, &QTimer::stop);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &connectLimit, &QTimer::stop);
    const qint64 maxBytes = m_limits.maxReplyBytes;
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [&tooLarge, raw, maxBytes](qint64 received, qint64 total) {
        // The total is -1 when the server announces no length, so the received count is checked
        // too. An announced oversize ends the download early, and the flag prevents a second
        // abort().
        if (!tooLarge && (received > maxBytes || total > maxBytes)) {
            tooLarge = true;
            raw->abort();
        }
    });
    const QPointer<QNetworkReply> alive = raw;
    // Waiting for a finished signal that has already been sent would not end.
    if (!raw->isFinished()) {
        auto finished = qCoro(raw, &QNetworkReply::finished);
        co_await finished;
    }
    connectLimit.stop();
    if (!alive) {
        // The client went away with its network access manager, and the reply with it.
        (void)reply.release();
        throw ApiFailure(ApiFailureKind::network, QStringLiteral("The request was cancelled."));
    }

    // Both flags are read before error(), because the two aborts look alike there.
    if (tooLarge)
        throw ApiFailure(ApiFailureKind::server, QStringLiteral("The server's reply is too large."));
    if (timedOut)
        throw ApiFailure(ApiFailureKind::network, kNoAnswerInTime);
    const QNetworkReply::NetworkError error = raw->error();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A connection lost or timed out part-way is a network failure even after the status line.
    if (isConnectionLevel(error) || !status.isValid())
        throw transportFailure(error);

    Attempt result;
    result.status = status.toInt();
    result.body = raw->readAll();
    // Progress counts can differ from what readAll() returns, as with a compressed reply, so the
    // body itself is measured again.
    if (result.body.size() > maxBytes)
        throw ApiFailure(ApiFailureKind::server, QStringLiteral("The server's reply is too large."));
    for (const auto &[name, value] : raw->rawHeaderPairs()) {
        const QString key = QString::fromLatin1(name).toLower();
        // Lower-casing makes lookups independent of the server's spelling; of a repeated header
        // the first value is kept.
        if (!result.headers.contains(key))
            result.headers.insert(key, QString::fromLatin1(value));
    }
    co_return result;
}

QCoro::Task<QJsonValue> ApiClient::send(ApiRequest request, bool isRepeat) {
    // Read before the request is moved away on the next line.
    const bool reads = request.readsBody;
    auto sending = sendForText(std::move(request), isRepeat);
    const QByteArray body = co_await sending;
    co_return reads ? decodeBody(body) : QJsonValue(QJsonValue::Null);
}

QCoro::Task<QByteArray> ApiClient::sendForText(ApiRequest request, bool isRepeat) {
    auto attempted = attempt(request);
    const Attempt reply = co_await attempted;
    const int status = reply.status.value_or(0);
    if (status >= 200 && status <= 299)
        co_return reply.body;
    // The repeat passes isRepeat as true, which bounds the recursion: 401, refresh, second attempt
    // with a newly asked token, and another 401 is thrown as a failure. When the refresh returns
    // false, the first 401 is thrown.
    if (status == 401 && request.authenticated && !isRepeat && m_tokenRefresher) {
        auto refreshing = m_tokenRefresher();
        const bool refreshed = co_await refreshing;
        if (refreshed) {
            auto repeated = sendForText(std::move(request), true);
            co_return co_await repeated;
        }
    }
    throw ApiFailure(apiFailureKindForStatus(status), messageFrom(reply.body), status, reply.headers);
}

} // namespace tovrin

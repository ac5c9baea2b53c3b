/*
 * Fetches the configuration with one GET request and turns the outcome into a result value instead
 * of an exception. fetch() takes its address from configUrl(), then waits while a timer and a size
 * watch may abort the reply. Afterwards it judges the reply in a fixed order: its own aborts, a
 * missing HTTP status, the status code, the network error and last the body. The order matters
 * because an abort also leaves a network error on the reply, which would hide the true reason.
 */
#include "nimbra/config_client.h"

#include "core/config/flavor_config.h"
#include "core/config/platform_name.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace tovrin {
namespace {

const QString kUnreachable = QStringLiteral("Could not reach the config server.");
const QString kUnreadable = QStringLiteral("Config response was not readable.");

// The message is the general sentence and the cause holds the detail; ConfigRepository logs the
// two together.
NimbraErr unavailable(const QString &message, std::optional<QString> cause = std::nullopt) {
    return NimbraErr{std::make_shared<NimbraUnavailable>(message, std::move(cause))};
}

} // namespace

ConfigClient::ConfigClient(QString baseUrl, QString appId, std::chrono::milliseconds timeLimit, qint64 maxReplyBytes)
    : m_baseUrl(std::move(baseUrl)), m_appId(std::move(appId)), m_timeLimit(timeLimit), m_maxReplyBytes(maxReplyBytes),
      m_network(std::make_unique<QNetworkAccessManager>()) {}

ConfigClient::~ConfigClient() = default;

QString ConfigClient::configUrl() const {
    QString base = m_baseUrl;
    // A base that ends in two slashes loses both, so the path's own leading slash is the only one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Encoding keeps the id within one path segment: "a/b" becomes "a%2Fb".
    const QString appSegment = QString::fromLatin1(QUrl::toPercentEncoding(m_appId));
    return base + QStringLiteral("/api/v1/apps/") + appSegment + QStringLiteral("/config?flavor=") +
           nimbraFlavorName(NimbraFlavor::production) + QStringLiteral("&platform=") + platformWireName();
}

QCoro::Task<NimbraResult<NimbraConfig>> ConfigClient::fetch() {
    if (!FlavorConfigWrapper::isAcceptableBaseUrl(m_baseUrl))
        co_return unavailable(kUnreachable, QStringLiteral("The server address is not an https address."));

    QNetworkRequest request{QUrl(configUrl())};
    // The network manager owns the reply and deletes it when it is destroyed itself. The QPointer
    // then reads null instead of dangling, which is tested after the wait.
    QPointer<QNetworkReply> reply = m_network->get(request);
    bool timedOut = false;
    bool tooLarge = false;

    // A hard limit on the whole exchange: a server that trickles bytes must not hold start-up.
    QTimer limit;
    limit.setSingleShot(true);
    // The flag is set before abort(), because aborting finishes the reply and the code after the
    // wait reads the flag.
    QObject::connect(&limit, &QTimer::timeout, reply.data(), [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    const qint64 maxBytes = m_maxReplyBytes;
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
                     [&tooLarge, reply, maxBytes](qint64 received, qint64 total) {
                         // Qt reports a total of -1 when the length is unknown, and then only the
                         // received count can trip this. With the default limit of 1048576 bytes,
                         // exactly that many pass and one more aborts.
                         if (!tooLarge && (received > maxBytes || total > maxBytes)) {
                             tooLarge = true;
                             reply->abort();
                         }
                     });
    limit.start(m_timeLimit);
    // A reply that has already finished does not send the signal again, so waiting for it would
    // never end.
    if (!reply->isFinished()) {
        auto finished = qCoro(reply.data(), &QNetworkReply::finished);
        co_await finished;
    }
    limit.stop();
    if (!reply)
        co_return unavailable(kUnreachable, QStringLiteral("The request was cancelled."));
    // Deletion is put off to the event loop, so the reply can still be read below; no wait may be
    // added between here and the last read.
    reply->deleteLater();

    if (timedOut)
        co_return unavailable(kUnreachable, QStringLiteral("No complete reply within %1 ms.").arg(m_timeLimit.count()));
    if (tooLarge)
        co_return unavailable(kUnreadable, QStringLiteral("The reply is larger than %1 bytes.").arg(maxBytes));

    // Looked at before error(), since Qt reports a 404 or 500 as a network error too and they
    // would otherwise come out as an unreachable server.
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid())
        co_return unavailable(kUnreachable, reply->errorString());
    const int status = statusAttribute.toInt();
    if (status == 404) {
        co_return NimbraErr{std::make_shared<NimbraRejected>(QStringLiteral("The server does not recognise '") + m_appId +
                                                             QStringLiteral("'."))};
    }
    if (status != 200)
        co_return unavailable(QStringLiteral("Config server returned ") + QString::number(status) + QLatin1Char('.'));
    if (reply->error() != QNetworkReply::NoError)
        co_return unavailable(kUnreachable, reply->errorString());

    const QByteArray body = reply->readAll();
    // Measures the bytes actually read, whatever the progress signals reported.
    if (body.size() > maxBytes)
        co_return unavailable(kUnreadable, QStringLiteral("The reply is larger than %1 bytes.").arg(maxBytes));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        co_return unavailable(kUnreadable, parseError.errorString());
    if (!document.isObject())
        co_return unavailable(kUnreadable, QStringLiteral("The reply is not a JSON object."));
    try {
        co_return NimbraOk<NimbraConfig>{NimbraConfig::fromJson(document.object())};
    } catch (const NimbraFormatError &e) {
        co_return unavailable(kUnreadable, QString::fromStdString(e.what()));
    }
}

} // namespace tovrin

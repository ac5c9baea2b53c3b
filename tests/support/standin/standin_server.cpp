/*
 * Runs an HTTP server on the loopback address for tests, driven by a table of "METHOD /path"
 * routes. init() sets up the configuration route and the accounts, sync, bridge and teams parts,
 * and only then starts to listen. For a request, handleRequest() finds the first matching route,
 * records the call, and answers with a failure set for that route or with its handler; respond()
 * writes the result. Calls, last requests, failures and held requests are all filed under the
 * route's full text, so tests must pass exactly the string that was registered.
 */
#include "support/standin/standin_server.h"

#include "support/standin/standin_accounts.h"
#include "support/standin/standin_bridge.h"
#include "support/standin/standin_sync.h"
#include "support/standin/standin_teams.h"

#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QTcpSocket>

#include <algorithm>
#include <stdexcept>

namespace tovrin::test {
namespace {

// The result is compared with the part of a route before its space, so the spelling must be the
// same in both.
QString methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options:
        return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    default:
        return QStringLiteral("OTHER");
    }
}

// Used for route patterns and request paths alike. Empty parts are dropped, so "/a/b", "/a/b/" and
// "/a//b" are the same path.
QStringList segmentsOf(const QString &path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

// Split while still encoded, then decode each segment: "%2F" stays inside its segment.
QStringList decodedSegmentsOf(const QUrl &url) {
    QStringList segments = segmentsOf(url.path(QUrl::FullyEncoded));
    // A fully encoded path is plain ASCII, so toLatin1() loses nothing, and the decoded bytes are
    // read as UTF-8.
    for (QString &segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toLatin1());
    return segments;
}

} // namespace

// HTTP header names ignore case, hence the comparison. The first match wins, and a missing header
// looks the same as an empty one.
QByteArray StandInRequest::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

StandInReply StandInReply::json(const QJsonObject &object, int status) {
    return StandInReply{status, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

StandInReply StandInReply::error(int status, const QString &message) {
    return json({{QStringLiteral("message"), message}}, status);
}

StandInServer::StandInServer(QObject *parent) : QAbstractHttpServer(parent) { init(StandInOptions{}); }

StandInServer::StandInServer(const StandInOptions &options, QObject *parent) : QAbstractHttpServer(parent) {
    init(options);
}

// Defined where the included headers make the owned parts complete types, which unique_ptr needs
// in order to delete them.
StandInServer::~StandInServer() = default;

void StandInServer::init(const StandInOptions &options) {
    m_config = QJsonObject{{QStringLiteral("appId"), QStringLiteral("tovrin")},
                           {QStringLiteral("version"), 1},
                           {QStringLiteral("ads"), QJsonObject{{QStringLiteral("enabled"), false}}},
                           {QStringLiteral("update"), QJsonObject{{QStringLiteral("action"), QStringLiteral("none")}}}};
    // m_config is read on each request, so setConfig() takes effect from the next one on.
    addRoute(kConfigRoute, [this](const StandInRequest &request) {
        if (request.params.value(QStringLiteral("appId")) != QLatin1String("tovrin"))
            return StandInReply::json({{QStringLiteral("message"), QStringLiteral("Unknown app")}}, 404);
        return StandInReply::json(m_config);
    });
    m_accounts = std::make_unique<StandInAccounts>(*this, options.dataDir);
    m_sync = std::make_unique<StandInSync>(*this);
    m_bridge = std::make_unique<StandInBridge>(*this, options.dataDir);
    m_teams = std::make_unique<StandInTeams>(*this);
    // Links sync to teams through callbacks, so neither part has to hold the other. They look up
    // m_teams when called, and the link is made once both parts exist.
    m_sync->setSharing({[this](const QString &user, const QJsonObject &r) { return m_teams->storeFor(user, r); },
                        [this](const QString &user) { return m_teams->sharedWith(user); }, &StandInTeams::projectOf,
                        [this](const QString &user, const QJsonArray &records) { m_teams->notePush(user, records); }});
    // Comes last so that no request can arrive before the routes are there. Port 0 lets the system
    // pick a free port; m_port holds the real one for baseUrl().
    m_port = listen(QHostAddress::LocalHost, options.port);
    if (m_port == 0)
        throw std::runtime_error("the stand-in server could not listen on 127.0.0.1");
}

QString StandInServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

void StandInServer::addRoute(const QString &route, Handler handler) {
    // indexOf() gives -1 without a space and 0 for a leading one; both would leave no method. "GET
    // /a/:id" splits into the method "GET" and the segments "a" and ":id", while the whole text
    // stays the key.
    const qsizetype space = route.indexOf(QLatin1Char(' '));
    if (space <= 0)
        throw std::invalid_argument("a route is \"METHOD /path\"");
    m_routes.push_back(Route{route, route.left(space), segmentsOf(route.mid(space + 1)), std::move(handler)});
}

// A route has one failure at a time: setting another replaces it, and it lasts until cleared.
// Meanwhile the route's handler does not run.
void StandInServer::failWithStatus(const QString &route, int status, QByteArray body) {
    m_failures.insert(route, Failure{Failure::Kind::Status, status, std::move(body)});
}

void StandInServer::failWithBody(const QString &route, QByteArray rawBody, int status) {
    m_failures.insert(route, Failure{Failure::Kind::Status, status, std::move(rawBody)});
}

void StandInServer::hang(const QString &route) { m_failures.insert(route, Failure{Failure::Kind::Hang, 0, {}}); }

// Also ends a hold for new requests, but those already held keep waiting for release() or
// dropHeld().
void StandInServer::clearFailure(const QString &route) { m_failures.remove(route); }

void StandInServer::hold(const QString &route) { m_failures.insert(route, Failure{Failure::Kind::Hold, 0, {}}); }

// Only a hold is lifted; a status or hang set on the route in the meantime stays.
void StandInServer::release(const QString &route) {
    if (m_failures.value(route).kind == Failure::Kind::Hold)
        m_failures.remove(route);
    // Moved out of m_held before any handler runs, so whatever a handler does to that list cannot
    // disturb the loop. The order of arrival is kept.
    std::vector<Held> released;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (it->route == route) {
            released.push_back(std::move(*it));
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    for (Held &held : released) {
        for (const Route &candidate : m_routes) {
            if (candidate.key == route) {
                // The handler runs only now, so the reply shows the state at release, not at the
                // time the request came in.
                respond(*held.responder, candidate.handler(held.request));
                break;
            }
        }
    }
}

// Destroys the held requests and their responders without running the handler or writing a reply.
void StandInServer::dropHeld(const QString &route) {
    if (m_failures.value(route).kind == Failure::Kind::Hold)
        m_failures.remove(route);
    std::erase_if(m_held, [&route](const Held &held) { return held.route == route; });
}

int StandInServer::heldCount(const QString &route) const {
    return int(std::count_if(m_held.begin(), m_held.end(), [&route](const Held &h) { return h.route == route; }));
}

// Requests that met a failure or were held count too, since they are recorded before either is
// checked.
std::optional<StandInRequest> StandInServer::lastRequest(const QString &route) const {
    const auto it = m_lastRequests.constFind(route);
    if (it == m_lastRequests.constEnd())
        return std::nullopt;
    return it.value();
}

void StandInServer::setConfig(const QJsonObject &config) { m_config = config; }

// "GET /r/:owner" against "/r/ada" gives owner = "ada". A route without parameters gives an empty
// map, which is still a match; only nullopt means no match. The equal sizes checked first make the
// indexing below valid.
std::optional<QMap<QString, QString>> StandInServer::match(const Route &route, const QString &method,
                                                           const QStringList &segments) {
    if (route.method != method || route.segments.size() != segments.size())
        return std::nullopt;
    QMap<QString, QString> params;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &pattern = route.segments.at(i);
        if (pattern.startsWith(QLatin1Char(':')))
            params.insert(pattern.mid(1), segments.at(i));
        else if (pattern != segments.at(i))
            return std::nullopt;
    }
    return params;
}

// Returning true tells the Qt base class that the request is taken care of, even when no reply is
// written yet; false leads to missingHandler().
bool StandInServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    const QString method = methodName(request.method());
    const QString path = request.url().path(QUrl::FullyDecoded);
    const QStringList segments = decodedSegmentsOf(request.url());
    for (const Route &route : m_routes) {
        const auto params = match(route, method, segments);
        if (!params)
            continue;
        // Holds its own copies of everything, so it can stay in m_lastRequests or m_held after the
        // Qt request is gone.
        const StandInRequest seen{method, path, QUrlQuery(request.url()), *params, request.headers(), request.body()};
        ++m_calls[route.key];
        m_lastRequests.insert(route.key, seen);
        // Sent before the failure lookup, so a directly connected slot can still set or clear a
        // failure for this very request.
        emit requestReceived(route.key);
        QHttpServerResponder responder = makeResponder(request, socket);
        if (const auto failure = m_failures.constFind(route.key); failure != m_failures.constEnd()) {
            if (failure->kind == Failure::Kind::Hang)
                return true; // the socket stays open and silent
            if (failure->kind == Failure::Kind::Hold) {
                // The responder can only be moved, not copied; keeping it in the entry is what
                // lets release() answer later.
                m_held.push_back(Held{route.key, seen, std::make_unique<QHttpServerResponder>(std::move(responder))});
                return true;
            }
            respond(responder, StandInReply{failure->status, failure->body});
            return true;
        }
        respond(responder, route.handler(seen));
        return true;
    }
    return false;
}

// Unmatched requests get the same JSON error form as the routes, and are neither counted nor
// recorded.
void StandInServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    respond(responder, StandInReply::error(404, QStringLiteral("No such route")));
}

// HTTP fixes this order: status line, headers, body. The length tells the client where the body
// ends when the connection stays open.
void StandInServer::respond(QHttpServerResponder &responder, const StandInReply &reply) {
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    for (const auto &[name, value] : reply.headers)
        responder.writeHeader(name, value);
    responder.writeBody(reply.body);
}

} // namespace tovrin::test

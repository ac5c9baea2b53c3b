#include "support/standin/standin_server.h"

#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QTcpSocket>

#include <stdexcept>

namespace tovrin::test {
namespace {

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

QStringList segmentsOf(const QString &path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

} // namespace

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

StandInServer::StandInServer(QObject *parent) : QAbstractHttpServer(parent) {
    m_config = QJsonObject{{QStringLiteral("appId"), QStringLiteral("tovrin")},
                           {QStringLiteral("version"), 1},
                           {QStringLiteral("ads"), QJsonObject{{QStringLiteral("enabled"), false}}},
                           {QStringLiteral("update"), QJsonObject{{QStringLiteral("action"), QStringLiteral("none")}}}};
    addRoute(kConfigRoute, [this](const StandInRequest &request) {
        if (request.params.value(QStringLiteral("appId")) != QLatin1String("tovrin"))
            return StandInReply::json({{QStringLiteral("message"), QStringLiteral("Unknown app")}}, 404);
        return StandInReply::json(m_config);
    });
    m_port = listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        throw std::runtime_error("the stand-in server could not listen on 127.0.0.1");
}

QString StandInServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

void StandInServer::addRoute(const QString &route, Handler handler) {
    const qsizetype space = route.indexOf(QLatin1Char(' '));
    if (space <= 0)
        throw std::invalid_argument("a route is \"METHOD /path\"");
    m_routes.push_back(Route{route, route.left(space), segmentsOf(route.mid(space + 1)), std::move(handler)});
}

void StandInServer::failWithStatus(const QString &route, int status, QByteArray body) {
    m_failures.insert(route, Failure{Failure::Kind::Status, status, std::move(body)});
}

void StandInServer::failWithBody(const QString &route, QByteArray rawBody, int status) {
    m_failures.insert(route, Failure{Failure::Kind::Status, status, std::move(rawBody)});
}

void StandInServer::hang(const QString &route) { m_failures.insert(route, Failure{Failure::Kind::Hang, 0, {}}); }

void StandInServer::clearFailure(const QString &route) { m_failures.remove(route); }

std::optional<StandInRequest> StandInServer::lastRequest(const QString &route) const {
    const auto it = m_lastRequests.constFind(route);
    if (it == m_lastRequests.constEnd())
        return std::nullopt;
    return it.value();
}

void StandInServer::setConfig(const QJsonObject &config) { m_config = config; }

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

bool StandInServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    const QString method = methodName(request.method());
    const QString path = request.url().path(QUrl::FullyDecoded);
    const QStringList segments = segmentsOf(path);
    for (const Route &route : m_routes) {
        const auto params = match(route, method, segments);
        if (!params)
            continue;
        const StandInRequest seen{method, path, QUrlQuery(request.url()), *params, request.headers(), request.body()};
        ++m_calls[route.key];
        m_lastRequests.insert(route.key, seen);
        if (const auto failure = m_failures.constFind(route.key); failure != m_failures.constEnd()) {
            if (failure->kind == Failure::Kind::Hang)
                return true; // the socket stays open and silent
            respond(request, socket, failure->status, failure->body, "application/json");
            return true;
        }
        const StandInReply reply = route.handler(seen);
        respond(request, socket, reply.status, reply.body, reply.contentType);
        return true;
    }
    return false;
}

void StandInServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
    respond(request, socket, 404, R"({"message":"No such route"})", "application/json");
}

void StandInServer::respond(const QHttpServerRequest &request, QTcpSocket *socket, int status,
                            const QByteArray &body, const QByteArray &contentType) {
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(body, contentType, QHttpServerResponder::StatusCode(status));
}

} // namespace tovrin::test

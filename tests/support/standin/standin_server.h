#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QHttpServerRequest>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <optional>
#include <vector>

namespace tovrin::test {

// A request as a route handler sees it.
struct StandInRequest {
    QString method;
    QString path;
    QUrlQuery query;
    // Values of the ":name" segments of the route.
    QMap<QString, QString> params;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

struct StandInReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";

    static StandInReply json(const QJsonObject &object, int status = 200);
};

// An in-process stand-in for the maker's server, on 127.0.0.1 at a free port. Routes are
// "METHOD /path/with/:params"; each can be made to fail (a status, a raw body, or no answer at
// all) and counts its calls. Serves the configuration route from the start.
class StandInServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    using Handler = std::function<StandInReply(const StandInRequest &)>;

    static inline const QString kConfigRoute = QStringLiteral("GET /api/v1/apps/:appId/config");

    explicit StandInServer(QObject *parent = nullptr);

    // "http://127.0.0.1:<port>".
    QString baseUrl() const;

    void addRoute(const QString &route, Handler handler);

    // Failure injection, per route; replaces the handler's answer until cleared.
    void failWithStatus(const QString &route, int status, QByteArray body = {});
    void failWithBody(const QString &route, QByteArray rawBody, int status = 200);
    // Accepts the request and never answers.
    void hang(const QString &route);
    void clearFailure(const QString &route);

    int callCount(const QString &route) const { return m_calls.value(route); }
    std::optional<StandInRequest> lastRequest(const QString &route) const;

    // The configuration served for app id "tovrin"; other app ids get 404.
    void setConfig(const QJsonObject &config);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Failure {
        enum class Kind { Status, Hang } kind = Kind::Status;
        int status = 500;
        QByteArray body;
    };
    struct Route {
        QString key;
        QString method;
        QStringList segments;
        Handler handler;
    };
    static void respond(const QHttpServerRequest &request, QTcpSocket *socket, int status, const QByteArray &body,
                        const QByteArray &contentType);
    static std::optional<QMap<QString, QString>> match(const Route &route, const QString &method, const QStringList &segments);

    quint16 m_port = 0;
    std::vector<Route> m_routes;
    QHash<QString, Failure> m_failures;
    QHash<QString, int> m_calls;
    QHash<QString, StandInRequest> m_lastRequests;
    QJsonObject m_config;
};

} // namespace tovrin::test

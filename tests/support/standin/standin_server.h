#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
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
    QList<QPair<QByteArray, QByteArray>> headers{};

    static StandInReply json(const QJsonObject &object, int status = 200);
    // {"message": text} with the status.
    static StandInReply error(int status, const QString &message);
};

struct StandInOptions {
    // 0: any free port.
    quint16 port = 0;
    // Folder of the SQLite file that keeps accounts; empty keeps them in memory.
    QString dataDir{};
};

class StandInAccounts;
class StandInBridge;
class StandInSync;
class StandInTeams;

// An in-process stand-in for the maker's server, on 127.0.0.1. Routes are
// "METHOD /path/with/:params" (each segment matched after decoding, so an encoded "/" stays
// inside its segment); each can be made to fail (a status, a raw body, or no answer at all),
// can hold its requests until released, and counts its calls. Serves the configuration route,
// the account routes (StandInAccounts), the sync routes (StandInSync) and the GitHub bridge
// (StandInBridge) from the start; other areas add theirs.
class StandInServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    using Handler = std::function<StandInReply(const StandInRequest &)>;

    static inline const QString kConfigRoute = QStringLiteral("GET /api/v1/apps/:appId/config");

    explicit StandInServer(QObject *parent = nullptr);
    explicit StandInServer(const StandInOptions &options, QObject *parent = nullptr);
    ~StandInServer() override;

    // "http://127.0.0.1:<port>".
    QString baseUrl() const;

    void addRoute(const QString &route, Handler handler);

    // Failure injection, per route; replaces the handler's answer until cleared.
    void failWithStatus(const QString &route, int status, QByteArray body = {});
    void failWithBody(const QString &route, QByteArray rawBody, int status = 200);
    // Accepts the request and never answers.
    void hang(const QString &route);
    void clearFailure(const QString &route);
    // Keeps the route's requests unanswered until released; released requests run the
    // handler then, so they see the state at release time.
    void hold(const QString &route);
    // Answers every held request of the route (in arrival order) and stops holding.
    void release(const QString &route);
    // Forgets every held request of the route unanswered, as when the program that sent them died
    // before they got through, and stops holding.
    void dropHeld(const QString &route);
    int heldCount(const QString &route) const;

    StandInAccounts &accounts() { return *m_accounts; }
    StandInSync &sync() { return *m_sync; }
    StandInBridge &bridge() { return *m_bridge; }
    StandInTeams &teams() { return *m_teams; }
    quint16 port() const { return m_port; }

    int callCount(const QString &route) const { return m_calls.value(route); }
    std::optional<StandInRequest> lastRequest(const QString &route) const;

    // The configuration served for app id "tovrin"; other app ids get 404.
    void setConfig(const QJsonObject &config);

signals:
    // A request matched the route (before any failure or hold applies).
    void requestReceived(const QString &route);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Failure {
        enum class Kind { Status, Hang, Hold } kind = Kind::Status;
        int status = 500;
        QByteArray body;
    };
    struct Route {
        QString key;
        QString method;
        QStringList segments;
        Handler handler;
    };
    struct Held {
        QString route;
        StandInRequest request;
        std::unique_ptr<QHttpServerResponder> responder;
    };
    void init(const StandInOptions &options);
    static void respond(QHttpServerResponder &responder, const StandInReply &reply);
    static std::optional<QMap<QString, QString>> match(const Route &route, const QString &method, const QStringList &segments);

    quint16 m_port = 0;
    std::vector<Route> m_routes;
    QHash<QString, Failure> m_failures;
    QHash<QString, int> m_calls;
    QHash<QString, StandInRequest> m_lastRequests;
    QJsonObject m_config;
    std::vector<Held> m_held;
    std::unique_ptr<StandInAccounts> m_accounts;
    std::unique_ptr<StandInSync> m_sync;
    std::unique_ptr<StandInBridge> m_bridge;
    std::unique_ptr<StandInTeams> m_teams;
};

} // namespace tovrin::test

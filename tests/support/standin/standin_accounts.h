#pragma once

#include "core/db/connection.h"
#include "support/standin/standin_server.h"

#include <QString>

#include <functional>
#include <optional>

namespace tovrin::test {

// The account and profile routes of the stand-in server, over SQLite: e-mail and password
// accounts with six-digit codes (sent to the code sink instead of e-mail), rotating refresh
// tokens, bearer access tokens, the profile and its e-mail addresses (each address belongs to
// one account; one address per project). Tokens are kept only as SHA-256 hashes.
class StandInAccounts {
public:
    static constexpr int kCodeLifetimeSeconds = 600;
    static constexpr int kWrongCodesAllowed = 5;

    StandInAccounts(StandInServer &server, const QString &dataDir);
    ~StandInAccounts();

    // Where codes go: (email, purpose "sign-up", "reset" or "add-email", code).
    using CodeSink = std::function<void(const QString &email, const QString &purpose, const QString &code)>;
    void setCodeSink(CodeSink sink) { m_codeSink = std::move(sink); }
    // The last code sent to the address, for tests.
    std::optional<QString> lastCode(const QString &email) const;

    // Seconds an access token lasts; sent as "expiresIn".
    void setAccessTokenLifetime(int seconds) { m_accessLifetime = seconds; }
    // Makes every access token issued so far be refused, as after it expired on the server.
    void expireAccessTokens();

    // An account made directly, and a session reply for it (tests and benchmarks).
    QJsonObject createAccount(const QString &email, const QString &password, const std::optional<QString> &displayName = {});

    // Another session of an existing account, as a second device's sign-in gives it.
    QJsonObject newSession(const QString &userId) { return issueSession(userId); }

    // Sessions of the account whose refresh token the account still takes (nothing is used up).
    int liveSessions(const QString &userId);
    // Whether the account still takes the refresh token (it is not used up).
    bool takesRefreshToken(const QString &refreshToken);

    // The account a request's bearer token belongs to, for routes of other areas.
    std::optional<QString> userFor(const StandInRequest &request);
    // The profile reply of an account, and the account an address belongs to (other areas).
    QJsonObject profileOf(const QString &userId);
    std::optional<QString> ownerOfEmail(const QString &email);

private:
    using RouteAdder = std::function<void(const QString &method, const QString &path, StandInServer::Handler)>;
    void installRoutes(StandInServer &server);
    void installEmailRoutes(const RouteAdder &route);
    QJsonObject issueSession(const QString &userId);
    void sendCode(const QString &email, const QString &purpose);
    // Nothing when the code is right; otherwise the reply to give.
    std::optional<StandInReply> checkCode(const QString &email, const QString &purpose, const QString &code);
    // The code step every code route shares: the body's "email" and "code" read and the code
    // checked for `purpose`; nothing when the request may go on (the address is then in `email`).
    std::optional<StandInReply> codeStep(const StandInRequest &request, const QString &purpose, QString &email);
    // A used code cannot be used again.
    void spendCode(const QString &email, const QString &purpose);
    QString createUser(const QString &email, const QString &password, const std::optional<QString> &displayName);
    bool passwordMatches(const QString &userId, const QString &password);
    void setPassword(const QString &userId, const QString &password);
    std::optional<QString> userIdByEmail(const QString &email);

    db::Connection m_db;
    CodeSink m_codeSink;
    QHash<QString, QString> m_lastCodes;
    int m_accessLifetime = 3600;
};

} // namespace tovrin::test

/*
 * Serves sign-up, sign-in, password reset, token refresh and profile requests for tests, keeping
 * accounts in SQLite. The constructor opens the database, creates the tables and then registers
 * handlers that capture the object, so it has to outlive the server's use of them. A typical
 * handler parses the body, collects a refusal, checks a code or token, changes rows and answers
 * with a session or a profile. Codes are checked and spent in separate steps, so a request refused
 * between the two can be repeated with the same code. The primary address is held twice, in
 * users.email and as the flagged row in emails, and the two have to change together.
 */
#include "support/standin/standin_accounts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QUuid>

namespace tovrin::test {
namespace {

// Thirty days is 2,592,000 seconds, added to the issue time when a refresh token is stored.
constexpr qint64 kRefreshLifetimeSeconds = 30LL * 24 * 3600;
// The count is not stored beside the hash, so changing it makes passwords already saved in a kept
// database stop matching.
constexpr int kPasswordIterations = 2000;
// The route adder puts this between the method and the path, giving keys such as "POST
// /api/v1/tovrin/auth/sign-in".
const QString kBase = QStringLiteral("/api/v1/tovrin");

qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// Gives 32 random bytes as 43 characters of URL-safe Base64 without padding. It serves for access
// tokens, refresh tokens and password salts alike.
QString randomToken() {
    QByteArray bytes(32, Qt::Uninitialized);
    // fillRange counts in 32-bit words, so 32 / 4 = 8 words cover the whole uninitialized buffer.
    // A length that is not a multiple of 4 would leave its last bytes unset.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// No salt is used because the hash is the lookup key: the same token has to give the same 64 hex
// digits each time, or its row could not be found.
QString hashOf(const QString &token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Creating, changing and checking a password all go through here, so that the same password and
// salt give the same 32 bytes.
QByteArray passwordHash(const QString &password, const QByteArray &salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, kPasswordIterations, 32);
}

QString normalEmail(const QString &email) { return email.trimmed().toLower(); }

// The request's JSON object, or the reply that refuses it.
struct Body {
    QJsonObject object;
    std::optional<StandInReply> refusal;

    // A text member; a missing or non-text one refuses the request.
    std::optional<QString> text(const QString &key) {
        // A missing key gives an undefined value, which is not a string and so is refused as well.
        // An empty string passes, and callers that mind must check for it.
        const QJsonValue value = object.value(key);
        if (!value.isString()) {
            // The latest failure replaces what refusal held: when sign-in lacks both "email" and
            // "password", the reply names "password". Callers read all their members first, test
            // refusal once, and only then dereference the optionals.
            refusal = StandInReply::error(422, QStringLiteral("\"%1\" must be text.").arg(key));
            return std::nullopt;
        }
        return value.toString();
    }
};

// An empty body, malformed JSON and a top-level array all end in the refusal, since none of them
// yields an object document.
Body bodyOf(const StandInRequest &request) {
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject())
        return Body{{}, StandInReply::error(400, QStringLiteral("The request body is not a JSON object."))};
    return Body{document.object(), std::nullopt};
}

StandInReply signInAgain() { return StandInReply::error(401, QStringLiteral("Sign in again.")); }

} // namespace

// An empty dataDir gives an in-memory database that vanishes with its connection; a folder keeps
// the accounts between runs. Routes are installed last because their handlers need the open
// database and its tables.
StandInAccounts::StandInAccounts(StandInServer &server, const QString &dataDir) {
    QString path = QStringLiteral(":memory:");
    if (!dataDir.isEmpty()) {
        // SQLite creates a missing database file but not a missing folder.
        QDir().mkpath(dataDir);
        path = QDir(dataDir).filePath(QStringLiteral("standin.sqlite"));
    }
    m_db = db::Connection::open(path);
    // The keys carry rules the handlers rely on: one pending code per address and purpose, and one
    // owner per address. IF NOT EXISTS lets an existing file be opened again with its rows intact.
    // No foreign keys are declared, so the handlers keep the tables in step themselves.
    m_db.exec(QStringLiteral(R"(
        CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE,
            password_salt BLOB NOT NULL, password_hash BLOB NOT NULL, display_name TEXT);
        CREATE TABLE IF NOT EXISTS codes (email TEXT NOT NULL, purpose TEXT NOT NULL, code TEXT NOT NULL,
            expires_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (email, purpose));
        CREATE TABLE IF NOT EXISTS tokens (hash TEXT PRIMARY KEY, kind TEXT NOT NULL, user_id TEXT NOT NULL,
            expires_at INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS emails (email TEXT PRIMARY KEY, user_id TEXT NOT NULL, label TEXT NOT NULL,
            is_primary INTEGER NOT NULL, project_ids TEXT NOT NULL DEFAULT '[]');
    )"));
    installRoutes(server);
}

StandInAccounts::~StandInAccounts() = default;

// Reads the in-memory map, not the codes table, so it still gives a code that has been spent or
// has expired, and gives nothing for codes sent before this object was made.
std::optional<QString> StandInAccounts::lastCode(const QString &email) const {
    const auto it = m_lastCodes.constFind(normalEmail(email));
    if (it == m_lastCodes.constEnd())
        return std::nullopt;
    return it.value();
}

// Deleting the rows makes userFor find nothing. Refresh rows stay, so a client can still get a new
// session through /auth/refresh.
void StandInAccounts::expireAccessTokens() {
    m_db.execute(QStringLiteral("DELETE FROM tokens WHERE kind = 'access'"));
}

// Counts refresh rows because one stands for each session: a sign-in adds one, while a refresh
// swaps one for another and leaves the count as it was.
int StandInAccounts::liveSessions(const QString &userId) {
    return int(db::integerFromSql(m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM tokens WHERE user_id = ? AND kind = 'refresh' AND expires_at > ?"),
                {userId, nowSeconds()}))
                   .value_or(0));
}

bool StandInAccounts::takesRefreshToken(const QString &refreshToken) {
    return db::integerFromSql(m_db.scalar(
                                  QStringLiteral("SELECT COUNT(*) FROM tokens WHERE hash = ? AND kind = 'refresh' AND expires_at > ?"),
                                  {hashOf(refreshToken), nowSeconds()}))
               .value_or(0) > 0;
}

// The scheme is matched with its exact case and one space. An unknown token, an expired one and a
// refresh token all give nothing, because the query asks for a live access row.
std::optional<QString> StandInAccounts::userFor(const StandInRequest &request) {
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    // "Bearer " is 7 characters long, so the token starts at index 7.
    const QString token = QString::fromLatin1(header.mid(7));
    auto statement = m_db.cached(
        QStringLiteral("SELECT user_id FROM tokens WHERE hash = ? AND kind = 'access' AND expires_at > ?"));
    statement->bindAll({hashOf(token), nowSeconds()});
    if (!statement->step())
        return std::nullopt;
    // The value is read before the reset, which ends the statement's current row.
    const auto userId = db::textFromSql(statement->value(0));
    statement->reset();
    return userId;
}

// Looks only at users.email, the primary address, so sign-in and password reset do not accept an
// account's other addresses. ownerOfEmail covers those too.
std::optional<QString> StandInAccounts::userIdByEmail(const QString &email) {
    const db::SqlValue id = m_db.scalar(QStringLiteral("SELECT id FROM users WHERE email = ?"), {normalEmail(email)});
    return db::textFromSql(id);
}

// Writes the user and its primary address row, which must hold the same normalized address. The
// address has to be free beforehand, since both tables refuse a duplicate.
QString StandInAccounts::createUser(const QString &email, const QString &password, const std::optional<QString> &displayName) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray salt = randomToken().toLatin1();
    m_db.execute(QStringLiteral("INSERT INTO users (id, email, password_salt, password_hash, display_name) VALUES (?, ?, ?, ?, ?)"),
                 {id, normalEmail(email), salt, passwordHash(password, salt), db::toSql(displayName)});
    m_db.execute(QStringLiteral("INSERT INTO emails (email, user_id, label, is_primary) VALUES (?, ?, 'Email', 1)"),
                 {normalEmail(email), id});
    return id;
}

// An unknown account yields no salt or hash blob and counts as a mismatch. Otherwise the given
// password is hashed with the stored salt and the results are compared.
bool StandInAccounts::passwordMatches(const QString &userId, const QString &password) {
    const auto salt = m_db.scalar(QStringLiteral("SELECT password_salt FROM users WHERE id = ?"), {userId});
    const auto hash = m_db.scalar(QStringLiteral("SELECT password_hash FROM users WHERE id = ?"), {userId});
    if (!std::holds_alternative<QByteArray>(salt) || !std::holds_alternative<QByteArray>(hash))
        return false;
    return passwordHash(password, std::get<QByteArray>(salt)) == std::get<QByteArray>(hash);
}

// Takes a fresh salt, so even setting the same password again changes the stored hash. Tokens are
// left alone; the reset route deletes them itself.
void StandInAccounts::setPassword(const QString &userId, const QString &password) {
    const QByteArray salt = randomToken().toLatin1();
    m_db.execute(QStringLiteral("UPDATE users SET password_salt = ?, password_hash = ? WHERE id = ?"),
                 {salt, passwordHash(password, salt), userId});
}

// Skips the code, the "@" check and the 8-character password rule of the sign-up routes, so the
// caller must supply an address that is not yet taken.
QJsonObject StandInAccounts::createAccount(const QString &email, const QString &password,
                                           const std::optional<QString> &displayName) {
    return issueSession(createUser(email, password, displayName));
}

// Adds a new token pair without touching older ones, which is how several devices stay signed in.
// The reply is the only place the plain tokens appear; the table gets their hashes, so they cannot
// be read back later.
QJsonObject StandInAccounts::issueSession(const QString &userId) {
    const QString access = randomToken();
    const QString refresh = randomToken();
    // One reading of the clock serves both rows, so the two lifetimes start at the same moment.
    const qint64 now = nowSeconds();
    const QString insert = QStringLiteral("INSERT INTO tokens (hash, kind, user_id, expires_at) VALUES (?, ?, ?, ?)");
    m_db.execute(insert, {hashOf(access), QStringLiteral("access"), userId, now + m_accessLifetime});
    m_db.execute(insert, {hashOf(refresh), QStringLiteral("refresh"), userId, now + kRefreshLifetimeSeconds});
    // The session reply is the profile without its address list, plus the tokens.
    QJsonObject reply = profileOf(userId);
    reply.remove(QStringLiteral("emails"));
    reply.insert(QStringLiteral("accessToken"), access);
    reply.insert(QStringLiteral("refreshToken"), refresh);
    reply.insert(QStringLiteral("expiresIn"), m_accessLifetime);
    return reply;
}

// A display name that is not set is left out of the object rather than sent as null.
QJsonObject StandInAccounts::profileOf(const QString &userId) {
    const QString email =
        db::textFromSql(m_db.scalar(QStringLiteral("SELECT email FROM users WHERE id = ?"), {userId})).value_or(QString());
    const auto name = db::textFromSql(m_db.scalar(QStringLiteral("SELECT display_name FROM users WHERE id = ?"), {userId}));
    QJsonObject profile{{QStringLiteral("userId"), userId}, {QStringLiteral("email"), email}};
    if (name)
        profile.insert(QStringLiteral("displayName"), *name);
    QJsonArray emails;
    // The primary address comes first and the rest follow in alphabetical order, so replies have a
    // stable order.
    auto rows = m_db.cached(QStringLiteral(
        "SELECT email, label, is_primary, project_ids FROM emails WHERE user_id = ? ORDER BY is_primary DESC, email"));
    rows->bindAll({userId});
    while (rows->step()) {
        // project_ids holds JSON array text, so it is parsed here to go out as a real array; text
        // that does not parse becomes an empty one.
        emails.append(QJsonObject{
            {QStringLiteral("email"), db::textFromSql(rows->value(0)).value_or(QString())},
            {QStringLiteral("label"), db::textFromSql(rows->value(1)).value_or(QString())},
            {QStringLiteral("isPrimary"), db::integerFromSql(rows->value(2)).value_or(0) != 0},
            {QStringLiteral("projectIds"),
             QJsonDocument::fromJson(db::textFromSql(rows->value(3)).value_or(QString()).toUtf8()).array()}});
    }
    rows->reset();
    profile.insert(QStringLiteral("emails"), emails);
    return profile;
}

// Finds secondary addresses as well as the primary one, so it is the check for whether an address
// is free.
std::optional<QString> StandInAccounts::ownerOfEmail(const QString &email) {
    return db::textFromSql(m_db.scalar(QStringLiteral("SELECT user_id FROM emails WHERE email = ?"), {normalEmail(email)}));
}

void StandInAccounts::sendCode(const QString &email, const QString &purpose) {
    // bounded gives 0 to 999999, and padding keeps six digits: 4271 becomes "004271". The code
    // stays text throughout, since a number would lose the leading zeros.
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    // Replacing the row voids the earlier code for this address and purpose and sets the
    // wrong-code count back to 0.
    m_db.execute(QStringLiteral("INSERT OR REPLACE INTO codes (email, purpose, code, expires_at, attempts) VALUES (?, ?, ?, ?, 0)"),
                 {normalEmail(email), purpose, code, nowSeconds() + kCodeLifetimeSeconds});
    // The map is keyed by address alone, so a code sent for one purpose hides an earlier one sent
    // for another.
    m_lastCodes.insert(normalEmail(email), code);
    if (m_codeSink)
        m_codeSink(normalEmail(email), purpose, code);
}

// Success leaves the row in place; the caller spends the code once its other checks have passed.
// No row, a wrong code and an expired code all give the same reply.
std::optional<StandInReply> StandInAccounts::checkCode(const QString &email, const QString &purpose, const QString &code) {
    auto statement = m_db.cached(QStringLiteral("SELECT code, expires_at, attempts FROM codes WHERE email = ? AND purpose = ?"));
    statement->bindAll({normalEmail(email), purpose});
    if (!statement->step())
        return StandInReply::error(400, QStringLiteral("That code is wrong or has expired."));
    const QString expected = db::textFromSql(statement->value(0)).value_or(QString());
    const qint64 expiresAt = db::integerFromSql(statement->value(1)).value_or(0);
    const qint64 attempts = db::integerFromSql(statement->value(2)).value_or(0);
    // Ends the read before the UPDATE below writes to the same table.
    statement->reset();
    // Tested before the comparison, so after five failures even the right code gets 429. The fifth
    // wrong try raises the count from 4 to 5 and still gets 400; the sixth try stops here.
    if (attempts >= kWrongCodesAllowed)
        return StandInReply::error(429, QStringLiteral("Too many wrong codes. Ask for a new one."));
    // The expiry second itself is too late: a code sent at 1000 expires at 1600, works at 1599 and
    // is refused at 1600. Trying an expired code also adds to the count.
    if (expiresAt <= nowSeconds() || code.trimmed() != expected) {
        m_db.execute(QStringLiteral("UPDATE codes SET attempts = attempts + 1 WHERE email = ? AND purpose = ?"),
                     {normalEmail(email), purpose});
        return StandInReply::error(400, QStringLiteral("That code is wrong or has expired."));
    }
    return std::nullopt;
}

// Parses the body on its own, so a route needing more members parses it again. The address is set
// once both members are present, even if the code then turns out wrong.
std::optional<StandInReply> StandInAccounts::codeStep(const StandInRequest &request, const QString &purpose, QString &email) {
    Body body = bodyOf(request);
    const auto address = body.text(QStringLiteral("email"));
    const auto code = body.text(QStringLiteral("code"));
    if (body.refusal)
        return body.refusal;
    email = *address;
    return checkCode(*address, purpose, *code);
}

// Kept apart from checkCode so that a check-code route can approve a code that the final step
// still has to use.
void StandInAccounts::spendCode(const QString &email, const QString &purpose) {
    m_db.execute(QStringLiteral("DELETE FROM codes WHERE email = ? AND purpose = ?"), {normalEmail(email), purpose});
}

void StandInAccounts::installRoutes(StandInServer &server) {
    // The reference to the server is used only while routes are being added; the handlers
    // themselves do not hold it.
    const RouteAdder route = [&server](const QString &method, const QString &path, StandInServer::Handler handler) {
        server.addRoute(method + QLatin1Char(' ') + kBase + path, std::move(handler));
    };
    // Answers whether the code for the address is right, without using it up.
    const auto codeCheck = [this](const QString &purpose) {
        // The purpose is captured by value because the handler runs long after codeCheck has
        // returned. Wrong codes tried here count toward the same limit as those in the final step.
        return [this, purpose](const StandInRequest &request) {
            QString email;
            if (auto refused = codeStep(request, purpose, email))
                return *refused;
            return StandInReply::json({{QStringLiteral("valid"), true}});
        };
    };

    route(QStringLiteral("POST"), QStringLiteral("/auth/sign-up/request"), [this](const StandInRequest &request) {
        Body body = bodyOf(request);
        const auto email = body.text(QStringLiteral("email"));
        if (body.refusal)
            return *body.refusal;
        if (!normalEmail(*email).contains(QLatin1Char('@')))
            return StandInReply::error(422, QStringLiteral("That does not look like an email address."));
        // Secondary addresses of other accounts count as taken too.
        if (ownerOfEmail(*email))
            return StandInReply::error(409, QStringLiteral("An account with this email already exists."));
        sendCode(*email, QStringLiteral("sign-up"));
        return StandInReply::json({{QStringLiteral("sent"), true}});
    });
    route(QStringLiteral("POST"), QStringLiteral("/auth/sign-up/check-code"), codeCheck(QStringLiteral("sign-up")));
    route(QStringLiteral("POST"), QStringLiteral("/auth/sign-up/verify"), [this](const StandInRequest &request) {
        Body body = bodyOf(request);
        const auto password = body.text(QStringLiteral("password"));
        QString email;
        // The code is judged before the password, so a request with a wrong code and no password
        // is told about the code.
        if (auto refused = codeStep(request, QStringLiteral("sign-up"), email))
            return *refused;
        if (body.refusal)
            return *body.refusal;
        // Refusing here leaves the code unspent, so the client can send a longer password with the
        // same code.
        if (password->size() < 8)
            return StandInReply::error(422, QStringLiteral("Use at least 8 characters."));
        // The address may have been taken since the code was sent, for instance by an account that
        // confirmed it as an extra address.
        if (ownerOfEmail(email))
            return StandInReply::error(409, QStringLiteral("An account with this email already exists."));
        spendCode(email, QStringLiteral("sign-up"));
        return StandInReply::json(issueSession(createUser(email, *password, std::nullopt)));
    });
    route(QStringLiteral("POST"), QStringLiteral("/auth/sign-in"), [this](const StandInRequest &request) {
        Body body = bodyOf(request);
        const auto email = body.text(QStringLiteral("email"));
        const auto password = body.text(QStringLiteral("password"));
        if (body.refusal)
            return *body.refusal;
        const auto userId = userIdByEmail(*email);
        // An unknown address and a wrong password get the same reply. The first test also keeps an
        // empty userId from being dereferenced.
        if (!userId || !passwordMatches(*userId, *password))
            return StandInReply::error(401, QStringLiteral("Wrong email or password."));
        return StandInReply::json(issueSession(*userId));
    });
    route(QStringLiteral("POST"), QStringLiteral("/auth/password/forgot"), [this](const StandInRequest &request) {
        Body body = bodyOf(request);
        const auto email = body.text(QStringLiteral("email"));
        if (body.refusal)
            return *body.refusal;
        if (!userIdByEmail(*email))
            return StandInReply::error(404, QStringLiteral("No account uses that email."));
        sendCode(*email, QStringLiteral("reset"));
        return StandInReply::json({{QStringLiteral("sent"), true}});
    });
    route(QStringLiteral("POST"), QStringLiteral("/auth/password/check-code"), codeCheck(QStringLiteral("reset")));
    route(QStringLiteral("POST"), QStringLiteral("/auth/password/reset"), [this](const StandInRequest &request) {
        Body body = bodyOf(request);
        const auto password = body.text(QStringLiteral("newPassword"));
        QString email;
        if (auto refused = codeStep(request, QStringLiteral("reset"), email))
            return *refused;
        if (body.refusal)
            return *body.refusal;
        if (password->size() < 8)
            return StandInReply::error(422, QStringLiteral("Use at least 8 characters."));
        const auto userId = userIdByEmail(email);
        if (!userId)
            return StandInReply::error(404, QStringLiteral("No account uses that email."));
        // The code is spent only after the length and account checks, so a refusal above leaves it
        // usable.
        setPassword(*userId, *password);
        spendCode(email, QStringLiteral("reset"));
        // Signs out the account's other devices.
        m_db.execute(QStringLiteral("DELETE FROM tokens WHERE user_id = ?"), {*userId});
        // Has to follow the delete, which covers all the account's tokens and would take the new
        // session with it.
        return StandInReply::json(issueSession(*userId));
    });
    route(QStringLiteral("POST"), QStringLiteral("/auth/refresh"), [this](const StandInRequest &request) {
        Body body = bodyOf(request);
        const auto token = body.text(QStringLiteral("refreshToken"));
        if (body.refusal)
            return *body.refusal;
        const auto userId = db::textFromSql(m_db.scalar(
            QStringLiteral("SELECT user_id FROM tokens WHERE hash = ? AND kind = 'refresh' AND expires_at > ?"),
            {hashOf(*token), nowSeconds()}));
        // A refresh token that is unknown, used or expired is refused with 401: the client signs out.
        if (!userId)
            return signInAgain();
        // Makes each refresh token work once: sending it again finds no row and gets 401. The
        // client must keep the new token from this reply.
        m_db.execute(QStringLiteral("DELETE FROM tokens WHERE hash = ?"), {hashOf(*token)});
        return StandInReply::json(issueSession(*userId));
    });
    route(QStringLiteral("POST"), QStringLiteral("/auth/sign-out"), [this](const StandInRequest &request) {
        Body body = bodyOf(request);
        const auto token = body.text(QStringLiteral("refreshToken"));
        if (body.refusal)
            return *body.refusal;
        // Removes just the refresh row; the access token is a separate row with its own expiry. A
        // token that is unknown gets the same empty reply.
        m_db.execute(QStringLiteral("DELETE FROM tokens WHERE hash = ? AND kind = 'refresh'"), {hashOf(*token)});
        return StandInReply::json({});
    });
    route(QStringLiteral("GET"), QStringLiteral("/auth/me"), [this](const StandInRequest &request) {
        const auto userId = userFor(request);
        if (!userId)
            return signInAgain();
        return StandInReply::json(profileOf(*userId));
    });
    route(QStringLiteral("POST"), QStringLiteral("/auth/me"), [this](const StandInRequest &request) {
        const auto userId = userFor(request);
        if (!userId)
            return signInAgain();
        Body body = bodyOf(request);
        if (body.refusal)
            return *body.refusal;
        // A missing member is undefined, not null, so it is refused; clearing the name takes an
        // explicit null or blank text.
        const QJsonValue name = body.object.value(QStringLiteral("displayName"));
        if (!name.isNull() && !name.isString())
            return StandInReply::error(422, QStringLiteral("\"displayName\" must be text or null."));
        // Null turns into an empty string here, so null, "" and "   " all clear the name.
        const QString trimmed = name.toString().trimmed();
        m_db.execute(QStringLiteral("UPDATE users SET display_name = ? WHERE id = ?"),
                     {trimmed.isEmpty() ? db::SqlValue{} : db::SqlValue{trimmed}, *userId});
        return StandInReply::json(profileOf(*userId));
    });
    installEmailRoutes(route);
}

// The handlers share one pattern: begin, read the members, test refusal, then check ownership or
// the label. They copy the helper lambdas with [=, this] because they run after this function has
// returned.
void StandInAccounts::installEmailRoutes(const RouteAdder &route) {
    // The caller's account and body, or the reply that refuses the request.
    struct Call {
        QString userId;
        Body body;
        // Wins over any complaint about the body, so a caller without a live access token gets 401
        // even when members are missing too.
        std::optional<StandInReply> signedOut;

        // Read after the body's fields, which can refuse it too.
        std::optional<StandInReply> refusal() const { return signedOut ? signedOut : body.refusal; }
    };
    const auto begin = [this](const StandInRequest &request) {
        const auto userId = userFor(request);
        // The body stays empty here, so the member reads that follow fail, but refusal() still
        // gives the 401.
        if (!userId)
            return Call{{}, {}, signInAgain()};
        Body body = bodyOf(request);
        return Call{*userId, body, std::nullopt};
    };
    const auto labelRefusal = [](const QString &label) -> std::optional<StandInReply> {
        // The length is taken after trimming, as the label is stored: "  Work  " counts as 4.
        if (label.trimmed().isEmpty() || label.trimmed().size() > 32)
            return StandInReply::error(422, QStringLiteral("A label is 1 to 32 characters."));
        return std::nullopt;
    };
    const auto ownAddress = [this](const Call &call, const QString &email) -> std::optional<StandInReply> {
        // An address nobody owns gives an empty optional, which differs from any user id, so it
        // gets the same 404 as one on another account.
        if (ownerOfEmail(email) != call.userId)
            return StandInReply::error(404, QStringLiteral("That address is not on your account."));
        return std::nullopt;
    };

    route(QStringLiteral("POST"), QStringLiteral("/auth/me/emails/request"), [=, this](const StandInRequest &request) {
        Call call = begin(request);
        const auto email = call.body.text(QStringLiteral("email"));
        const auto label = call.body.text(QStringLiteral("label"));
        if (auto refused = call.refusal())
            return *refused;
        if (!normalEmail(*email).contains(QLatin1Char('@')))
            return StandInReply::error(422, QStringLiteral("That does not look like an email address."));
        if (auto refused = labelRefusal(*label))
            return *refused;
        if (const auto owner = ownerOfEmail(*email)) {
            return StandInReply::error(409, *owner == call.userId ? QStringLiteral("That address is already on your account.")
                                                                  : QStringLiteral("That address belongs to another account."));
        }
        sendCode(*email, QStringLiteral("add-email"));
        return StandInReply::json({{QStringLiteral("sent"), true}});
    });
    route(QStringLiteral("POST"), QStringLiteral("/auth/me/emails/confirm"), [=, this](const StandInRequest &request) {
        Call call = begin(request);
        const auto email = call.body.text(QStringLiteral("email"));
        const auto label = call.body.text(QStringLiteral("label"));
        const auto code = call.body.text(QStringLiteral("code"));
        if (auto refused = call.refusal())
            return *refused;
        // Comes before the code check so that a bad label does not use up one of the allowed wrong
        // codes.
        if (auto refused = labelRefusal(*label))
            return *refused;
        if (auto refused = checkCode(*email, QStringLiteral("add-email"), *code))
            return *refused;
        // Repeats the ownership check of the request step, since the address can gain an owner
        // between the two calls.
        if (ownerOfEmail(*email))
            return StandInReply::error(409, QStringLiteral("That address belongs to another account."));
        spendCode(*email, QStringLiteral("add-email"));
        m_db.execute(QStringLiteral("INSERT INTO emails (email, user_id, label, is_primary) VALUES (?, ?, ?, 0)"),
                     {normalEmail(*email), call.userId, label->trimmed()});
        return StandInReply::json(profileOf(call.userId));
    });
    route(QStringLiteral("POST"), QStringLiteral("/auth/me/emails/primary"), [=, this](const StandInRequest &request) {
        Call call = begin(request);
        const auto email = call.body.text(QStringLiteral("email"));
        if (auto refused = call.refusal())
            return *refused;
        if (auto refused = ownAddress(call, *email))
            return *refused;
        // The comparison gives 1 for the chosen address and 0 for the account's others, so one
        // statement sets the new flag and clears the old one.
        m_db.execute(QStringLiteral("UPDATE emails SET is_primary = (email = ?) WHERE user_id = ?"), {normalEmail(*email), call.userId});
        // Sign-in and password reset look in users.email, so from here on they take the new
        // address and no longer the old one.
        m_db.execute(QStringLiteral("UPDATE users SET email = ? WHERE id = ?"), {normalEmail(*email), call.userId});
        return StandInReply::json(profileOf(call.userId));
    });
    route(QStringLiteral("POST"), QStringLiteral("/auth/me/emails/label"), [=, this](const StandInRequest &request) {
        Call call = begin(request);
        const auto email = call.body.text(QStringLiteral("email"));
        const auto label = call.body.text(QStringLiteral("label"));
        if (auto refused = call.refusal())
            return *refused;
        if (auto refused = ownAddress(call, *email))
            return *refused;
        if (auto refused = labelRefusal(*label))
            return *refused;
        // The address alone picks the row: it is the table's key, and ownAddress has shown that it
        // belongs to the caller.
        m_db.execute(QStringLiteral("UPDATE emails SET label = ? WHERE email = ?"), {label->trimmed(), normalEmail(*email)});
        return StandInReply::json(profileOf(call.userId));
    });
    route(QStringLiteral("POST"), QStringLiteral("/auth/me/emails/remove"), [=, this](const StandInRequest &request) {
        Call call = begin(request);
        const auto email = call.body.text(QStringLiteral("email"));
        if (auto refused = call.refusal())
            return *refused;
        if (auto refused = ownAddress(call, *email))
            return *refused;
        // Removing the primary row would leave users.email naming an address that is missing from
        // the list. Another address has to be made primary first.
        if (db::integerFromSql(m_db.scalar(QStringLiteral("SELECT is_primary FROM emails WHERE email = ?"), {normalEmail(*email)})) == 1)
            return StandInReply::error(422, QStringLiteral("The primary address cannot be removed."));
        m_db.execute(QStringLiteral("DELETE FROM emails WHERE email = ?"), {normalEmail(*email)});
        return StandInReply::json(profileOf(call.userId));
    });
    route(QStringLiteral("POST"), QStringLiteral("/auth/me/emails/project"), [=, this](const StandInRequest &request) {
        Call call = begin(request);
        const auto projectId = call.body.text(QStringLiteral("projectId"));
        const auto email = call.body.text(QStringLiteral("email"));
        if (auto refused = call.refusal())
            return *refused;
        if (auto refused = ownAddress(call, *email))
            return *refused;
        // One address per project: the project moves to the chosen one.
        auto rows = m_db.cached(QStringLiteral("SELECT email, project_ids FROM emails WHERE user_id = ?"));
        rows->bindAll({call.userId});
        // All rows are collected before the first write, so the updates do not run while the same
        // table is still being read.
        QList<QPair<QString, QJsonArray>> lists;
        while (rows->step()) {
            lists.append({db::textFromSql(rows->value(0)).value_or(QString()),
                          QJsonDocument::fromJson(db::textFromSql(rows->value(1)).value_or(QString()).toUtf8()).array()});
        }
        rows->reset();
        // With a holding ["p1","p2"] and b holding ["p3"], moving p1 to b leaves a with ["p2"] and
        // b with ["p3","p1"]. Choosing the address that already has the project only moves it to
        // the end, without a duplicate.
        for (auto &[address, ids] : lists) {
            QJsonArray kept;
            for (const QJsonValue &id : ids) {
                if (id.toString() != *projectId)
                    kept.append(id);
            }
            // Stored addresses are normalized, so the request's address must be too, or the
            // project would be dropped from its old list and added to none.
            if (address == normalEmail(*email))
                kept.append(*projectId);
            m_db.execute(QStringLiteral("UPDATE emails SET project_ids = ? WHERE email = ?"),
                         {QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)), address});
        }
        return StandInReply::json(profileOf(call.userId));
    });
}

} // namespace tovrin::test

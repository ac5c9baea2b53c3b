/*
 * Turns failed server calls into values the rest of the program can test, log and show. An HTTP
 * status is mapped to a kind, and the kind alone decides whether a retry makes sense and which
 * sentence the user may see. The server's own message travels along, but it reaches the user only
 * for some kinds and is left out of log lines. Both forError() overloads end in the same switch,
 * the pointer form unwrapping the exception first.
 */
#include "core/network/api_failure.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tovrin {

QString apiFailureKindName(ApiFailureKind kind) {
    switch (kind) {
    case ApiFailureKind::network:
        return QStringLiteral("network");
    case ApiFailureKind::unauthorized:
        return QStringLiteral("unauthorized");
    case ApiFailureKind::forbidden:
        return QStringLiteral("forbidden");
    case ApiFailureKind::notFound:
        return QStringLiteral("notFound");
    case ApiFailureKind::rejected:
        return QStringLiteral("rejected");
    case ApiFailureKind::tooLarge:
        return QStringLiteral("tooLarge");
    case ApiFailureKind::rateLimited:
        return QStringLiteral("rateLimited");
    case ApiFailureKind::server:
        return QStringLiteral("server");
    }
    // Reached only by a value outside the enum, since the switch names each kind and has no
    // default.
    return QStringLiteral("server");
}

// A status that is not listed counts as a server failure, so 502 gives server, which isRetryable()
// accepts, while 422 gives rejected, which it does not.
ApiFailureKind apiFailureKindForStatus(int status) {
    switch (status) {
    case 400:
    case 409:
    case 422:
        return ApiFailureKind::rejected;
    case 401:
        return ApiFailureKind::unauthorized;
    case 403:
        return ApiFailureKind::forbidden;
    case 404:
        return ApiFailureKind::notFound;
    case 413:
        return ApiFailureKind::tooLarge;
    case 429:
        return ApiFailureKind::rateLimited;
    default:
        return ApiFailureKind::server;
    }
}

// The text for what() is built once here, because what() hands out a pointer that must stay valid
// as long as the object. toString() reads the kind, message and status, so m_what has to stay
// declared after them.
ApiFailure::ApiFailure(ApiFailureKind kind, std::optional<QString> message, std::optional<int> status,
                       QHash<QString, QString> headers)
    : m_kind(kind), m_message(std::move(message)), m_status(status), m_headers(std::move(headers)),
      m_what(toString().toUtf8()) {}

bool ApiFailure::isRetryable() const {
    return m_kind == ApiFailureKind::network || m_kind == ApiFailureKind::server || m_kind == ApiFailureKind::rateLimited;
}

// Only the asked name is lower-cased: "Retry-After" finds the key "retry-after". The constructor
// stores keys as given, so they must arrive in lower case.
std::optional<QString> ApiFailure::header(const QString &name) const {
    const auto it = m_headers.constFind(name.toLower());
    if (it == m_headers.constEnd())
        return std::nullopt;
    return it.value();
}

QString ApiFailure::toString() const {
    QString text = QStringLiteral("ApiFailure(") + apiFailureKindName(m_kind);
    if (m_status)
        text += QLatin1Char(' ') + QString::number(*m_status);
    if (m_message)
        text += QStringLiteral(": ") + *m_message;
    return text + QLatin1Char(')');
}

QString ApiFailure::forLog(const std::exception_ptr &error) {
    if (!error)
        return QStringLiteral("no error");
    // Rethrowing is the way to look inside an exception_ptr. ApiFailure has to be caught before
    // its base std::exception, whose branch would log what() and with it the server's message.
    try {
        std::rethrow_exception(error);
    } catch (const ApiFailure &failure) {
        return ApiFailure(failure.kind(), std::nullopt, failure.status()).toString();
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        const QString cut = text.size() > 200 ? text.left(200) + QStringLiteral("…") : text;
        // JSON does the quoting and escaping, which turns a line break into \n. The text is
        // wrapped in an array, giving ["text"], and the two brackets are then taken off, leaving
        // "text".
        return QString::fromUtf8(QJsonDocument(QJsonArray{cut}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString ApiFailureMessage::forError(const std::exception_ptr &error, const QString &fallback) {
    if (!error)
        return fallback;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return forError(e, fallback);
    } catch (...) {
        return fallback;
    }
}

// Anything but an ApiFailure, such as an ApiFormatError, gives the caller's fallback, so internal
// error text is not shown.
QString ApiFailureMessage::forError(const std::exception &error, const QString &fallback) {
    const auto *failure = dynamic_cast<const ApiFailure *>(&error);
    if (!failure)
        return fallback;
    // An empty message says nothing to the user.
    const auto messageOr = [failure](const QString &otherwise) {
        const auto &message = failure->message();
        // Trimming serves the test only; a message with content is returned with its spaces.
        return message && !message->trimmed().isEmpty() ? *message : otherwise;
    };
    switch (failure->kind()) {
    case ApiFailureKind::network:
        return QStringLiteral("You are offline. Try again when connected.");
    case ApiFailureKind::unauthorized:
        return QStringLiteral("Sign in again to continue.");
    case ApiFailureKind::forbidden:
        return messageOr(QStringLiteral("You do not have permission to do that."));
    case ApiFailureKind::notFound:
        return messageOr(QStringLiteral("That is no longer there."));
    case ApiFailureKind::rejected:
        return messageOr(fallback);
    case ApiFailureKind::rateLimited:
        return QStringLiteral("Too many attempts. Wait a moment.");
    case ApiFailureKind::tooLarge:
    case ApiFailureKind::server:
        return fallback;
    }
    return fallback;
}

} // namespace tovrin

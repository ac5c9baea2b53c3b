#pragma once

#include <QHash>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace tovrin {

// In declaration order; the names are the wire and log names.
enum class ApiFailureKind { network, unauthorized, forbidden, notFound, rejected, tooLarge, rateLimited, server };

QString apiFailureKindName(ApiFailureKind kind);
// The kind an HTTP status stands for.
ApiFailureKind apiFailureKindForStatus(int status);

// The failure of a server call. Never carries a token, a URL or a request body.
class ApiFailure : public std::exception {
public:
    ApiFailure(ApiFailureKind kind, std::optional<QString> message = std::nullopt, std::optional<int> status = std::nullopt,
               QHash<QString, QString> headers = {});

    ApiFailureKind kind() const { return m_kind; }
    const std::optional<QString> &message() const { return m_message; }
    std::optional<int> status() const { return m_status; }
    // Reply headers by lower-cased name, first value each; empty without a reply.
    const QHash<QString, QString> &headers() const { return m_headers; }

    bool isRetryable() const;
    // Any mix of case finds the header.
    std::optional<QString> header(const QString &name) const;

    // "ApiFailure(rateLimited 429: Slow down)".
    QString toString() const;
    // An error as a log line may hold it: a failure by kind and status only (its message is the
    // server's text), any other error quoted, escaped and cut, so no line can be forged.
    static QString forLog(const std::exception_ptr &error);
    const char *what() const noexcept override { return m_what.constData(); }

private:
    ApiFailureKind m_kind;
    std::optional<QString> m_message;
    std::optional<int> m_status;
    QHash<QString, QString> m_headers;
    QByteArray m_what;
};

// A successful reply whose body does not have the shape the caller expects.
class ApiFormatError : public std::runtime_error {
public:
    explicit ApiFormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

class ApiFailureMessage {
public:
    // The sentence to show for any error, with the operation's own fallback.
    static QString forError(const std::exception_ptr &error, const QString &fallback);
    static QString forError(const std::exception &error, const QString &fallback);
};

} // namespace tovrin

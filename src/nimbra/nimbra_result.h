#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace tovrin {

// How the library reports an outcome instead of raising.
class NimbraFailure {
public:
    NimbraFailure(QString message, std::optional<QString> cause = std::nullopt)
        : m_message(std::move(message)), m_cause(std::move(cause)) {}
    virtual ~NimbraFailure() = default;

    const QString &message() const { return m_message; }
    // The text of the error that led to this failure, when there was one.
    const std::optional<QString> &cause() const { return m_cause; }
    virtual QString typeName() const { return QStringLiteral("NimbraFailure"); }
    // "NimbraUnavailable(Could not reach the config server.)".
    QString toString() const { return typeName() + QLatin1Char('(') + m_message + QLatin1Char(')'); }

private:
    QString m_message;
    std::optional<QString> m_cause;
};

// The server was unreachable, answered with an unexpected status, or its reply was unreadable.
class NimbraUnavailable : public NimbraFailure {
public:
    using NimbraFailure::NimbraFailure;
    QString typeName() const override { return QStringLiteral("NimbraUnavailable"); }
};

// The server refused the request.
class NimbraRejected : public NimbraFailure {
public:
    using NimbraFailure::NimbraFailure;
    QString typeName() const override { return QStringLiteral("NimbraRejected"); }
};

template <class T>
struct NimbraOk {
    T value;
};

struct NimbraErr {
    std::shared_ptr<const NimbraFailure> failure;
};

template <class T>
class NimbraResult {
public:
    NimbraResult(NimbraOk<T> ok) : m_value(std::move(ok.value)) {}
    NimbraResult(NimbraErr err) : m_value(std::move(err.failure)) {}

    bool isOk() const { return m_value.index() == 0; }
    std::optional<T> valueOrNull() const {
        if (isOk())
            return std::get<0>(m_value);
        return std::nullopt;
    }
    // The failure of an error result; null for an ok one.
    std::shared_ptr<const NimbraFailure> failure() const {
        return isOk() ? nullptr : std::get<1>(m_value);
    }

    template <class OnValue, class OnFailure>
    auto fold(OnValue &&onValue, OnFailure &&onFailure) const {
        if (isOk())
            return onValue(std::get<0>(m_value));
        return onFailure(*std::get<1>(m_value));
    }

private:
    std::variant<T, std::shared_ptr<const NimbraFailure>> m_value;
};

} // namespace tovrin

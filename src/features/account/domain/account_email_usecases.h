#pragma once

#include <QString>

#include <optional>

namespace tovrin {

// The input rules of the e-mail sheets: each gives the sentence to show, or nothing.
class AccountEmailUsecases {
public:
    static constexpr int kMaxLabelLength = 32;

    // Stricter than the sign-in rule: the domain may not start with a dot.
    static std::optional<QString> validateEmail(const QString &text);
    static std::optional<QString> validateCode(const QString &text);
    static std::optional<QString> validateLabel(const QString &text);
};

} // namespace tovrin

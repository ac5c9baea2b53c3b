#pragma once

#include <QString>

#include <optional>

namespace tovrin {

// The display name's rules.
class ProfileNameUsecases {
public:
    static constexpr int kMaxLength = 80;

    static std::optional<QString> validate(const QString &text);
    // Trimmed; blank means no name.
    static std::optional<QString> normalize(const QString &text);
};

} // namespace tovrin

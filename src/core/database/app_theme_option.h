#pragma once

#include <QString>

#include <optional>

namespace tovrin {

// The user's theme choice, stored by its name ("dark").
enum class AppThemeOption { system, light, dark };

struct AppThemeOptionX {
    // Exact match of the name, case included; system for no name or an unknown one.
    static AppThemeOption fromName(const std::optional<QString> &name);
    static QString name(AppThemeOption option);
    // "AppThemeOption.dark".
    static QString toString(AppThemeOption option);
};

} // namespace tovrin

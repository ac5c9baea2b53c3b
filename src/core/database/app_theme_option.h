#pragma once

#include "core/enums/enum_names.h"

#include <QString>

#include <optional>

namespace tovrin {

// The user's theme choice, stored by its name ("dark"); its text form is "AppThemeOption.dark".
enum class AppThemeOption { system, light, dark };

template <> struct EnumNames<AppThemeOption> {
    static constexpr std::string_view typeName = "AppThemeOption";
    static constexpr std::array<std::string_view, 3> names{"system", "light", "dark"};
};

struct AppThemeOptionX {
    // Exact match of the name, case included; system for no name or an unknown one.
    static AppThemeOption fromName(const std::optional<QString> &name) {
        return name ? enumFromName<AppThemeOption>(*name).value_or(AppThemeOption::system) : AppThemeOption::system;
    }
    static QString name(AppThemeOption option) { return enumName(option); }
};

} // namespace tovrin

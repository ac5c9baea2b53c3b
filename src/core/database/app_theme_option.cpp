/*
 * Converts a theme choice to its stored name and back, with system as the answer for whatever has
 * no match.
 */
#include "core/database/app_theme_option.h"

namespace tovrin {

AppThemeOption AppThemeOptionX::fromName(const std::optional<QString> &name) {
    if (!name)
        return AppThemeOption::system;
    // Compares through name(), so both directions share one spelling: "dark" gives dark, while
    // "Dark" matches no option.
    for (AppThemeOption option : {AppThemeOption::system, AppThemeOption::light, AppThemeOption::dark}) {
        if (*name == AppThemeOptionX::name(option))
            return option;
    }
    return AppThemeOption::system;
}

QString AppThemeOptionX::name(AppThemeOption option) {
    switch (option) {
    case AppThemeOption::light:
        return QStringLiteral("light");
    case AppThemeOption::dark:
        return QStringLiteral("dark");
    // Leaves the switch for the shared return below.
    case AppThemeOption::system:
        break;
    }
    return QStringLiteral("system");
}

QString AppThemeOptionX::toString(AppThemeOption option) { return QStringLiteral("AppThemeOption.") + name(option); }

} // namespace tovrin

/*
 * Reads the user's app theme from the registry and passes it to the window manager as the dark
 * mode attribute of one window. The setting is read afresh on each call, so a caller reacting to a
 * theme change gets the current value.
 */
#include "core/platform/title_bar_theme_win.h"

#include <windows.h>
#include <dwmapi.h>

namespace tovrin::win {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kImmersiveDarkModeAttribute = 20;

} // namespace

std::optional<bool> appsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The type flag makes a value that is not a DWORD fail instead of filling the variable with
    // something else.
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value != 0;
}

bool applyTitleBarTheme(void *window) {
    const std::optional<bool> light = appsUseLightTheme();
    if (!light || !window)
        return false;
    // The registry says "light" and the attribute says "dark", so a stored 0 becomes TRUE here.
    const BOOL dark = *light ? FALSE : TRUE;
    return SUCCEEDED(DwmSetWindowAttribute(static_cast<HWND>(window), kImmersiveDarkModeAttribute, &dark,
                                           sizeof(dark)));
}

} // namespace tovrin::win

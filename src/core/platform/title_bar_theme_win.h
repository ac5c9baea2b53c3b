#pragma once

#include <optional>

// Plain Win32, no Qt: the title bar follows the user's app theme through the window manager.
namespace tovrin::win {

// AppsUseLightTheme of the current user; nothing when the value cannot be read (older systems).
std::optional<bool> appsUseLightTheme();

// Sets the immersive dark mode attribute of `window` (an HWND) from appsUseLightTheme().
// Changes nothing and answers false when the setting cannot be read.
bool applyTitleBarTheme(void *window);

} // namespace tovrin::win

#pragma once

// Plain Win32: no Qt here, so the file also builds with a bare cross compiler.
#include <string>

namespace tovrin {

// Writes HKCU\Software\Classes\<scheme> (default "URL:<scheme>", "URL Protocol" empty) and its
// shell\open\command default value "\"<exe>\" \"%1\"". Closes every key it opened, also on failure.
bool writeUrlSchemeRegistry(const std::wstring &scheme, const std::wstring &executablePath, std::wstring *error);

} // namespace tovrin

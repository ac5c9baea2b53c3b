/*
 * Writes the per-user registry entries that make Windows start a program for a URL scheme. Two
 * small helpers wrap the registry calls and turn a failure code into text for the caller. The
 * writer goes from the scheme key down to its command key and stops at the first failure; values
 * written before it stay.
 */
#include "core/platform/url_scheme_registry_win.h"

#include <windows.h>

namespace tovrin {
namespace {

bool setString(HKEY key, const wchar_t *name, const std::wstring &value, std::wstring *error) {
    // The size is in bytes and includes the terminating null: "abc" gives (3 + 1) * 2 = 8. A null
    // name sets the key's default value.
    const LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                   DWORD((value.size() + 1) * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS) {
        *error = L"RegSetValueExW failed with code " + std::to_wstring(rc);
        return false;
    }
    return true;
}

bool createKey(HKEY parent, const std::wstring &path, HKEY *key, std::wstring *error) {
    // Creates missing keys along the path and opens those that exist, so registering again simply
    // overwrites the values.
    const LONG rc = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key, nullptr);
    if (rc != ERROR_SUCCESS) {
        *error = L"RegCreateKeyExW failed for " + path + L" with code " + std::to_wstring(rc);
        return false;
    }
    return true;
}

} // namespace

bool writeUrlSchemeRegistry(const std::wstring &scheme, const std::wstring &executablePath, std::wstring *error) {
    HKEY schemeKey = nullptr;
    if (!createKey(HKEY_CURRENT_USER, L"Software\\Classes\\" + scheme, &schemeKey, error))
        return false;
    // The second write is skipped when the first fails, so the error text describes the first
    // failure.
    bool ok = setString(schemeKey, nullptr, L"URL:" + scheme, error) &&
              setString(schemeKey, L"URL Protocol", L"", error);
    if (ok) {
        HKEY commandKey = nullptr;
        ok = createKey(schemeKey, L"shell\\open\\command", &commandKey, error);
        if (ok) {
            // The quotes around the program keep a path with spaces in one piece, and Windows puts
            // the link in place of %1.
            ok = setString(commandKey, nullptr, L"\"" + executablePath + L"\" \"%1\"", error);
            RegCloseKey(commandKey);
        }
    }
    RegCloseKey(schemeKey);
    return ok;
}

} // namespace tovrin

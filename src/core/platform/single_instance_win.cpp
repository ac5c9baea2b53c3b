/*
 * Detects a running instance through a named mutex and finds its window by walking the top-level
 * windows. SessionMutex keeps the outcome of its construction, which later decides whether it must
 * release the mutex. bringWindowForward passes a WindowSearch to matchWindow, which stores the
 * first match and ends the walk.
 */
#include "core/platform/single_instance_win.h"

#include <windows.h>

#include <cwchar>

namespace tovrin::win {
namespace {

struct WindowSearch {
    const wchar_t *title;
    HWND found;
};

// Qt names its window classes "Qt<version>QWindow…"; the prefix keeps a folder or a document
// that happens to be titled "Tovrin" from being taken for the program.
BOOL CALLBACK matchWindow(HWND window, LPARAM parameter) {
    auto *search = reinterpret_cast<WindowSearch *>(parameter);
    wchar_t text[64] = {};
    if (GetWindowTextW(window, text, 64) <= 0 || std::wcscmp(text, search->title) != 0)
        return TRUE;
    wchar_t className[128] = {};
    if (GetClassNameW(window, className, 128) <= 0 || std::wcsncmp(className, L"Qt", 2) != 0 ||
        !std::wcsstr(className, L"QWindow"))
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

SessionMutex::SessionMutex() {
    HANDLE handle = CreateMutexW(nullptr, TRUE, L"Local\\com.brelo.tovrin");
    if (!handle) {
        m_state = State::Failed;
        return;
    }
    m_handle = handle;
    // CreateMutexW also returns a valid handle when the mutex exists; only the last error tells
    // the cases apart, so no other API call may come in between.
    m_state = GetLastError() == ERROR_ALREADY_EXISTS ? State::AlreadyExists : State::Created;
}

SessionMutex::~SessionMutex() {
    if (!m_handle)
        return;
    // Only the Created case gained ownership, and it belongs to the constructing thread, so the
    // destructor must run there too.
    if (m_state == State::Created)
        ReleaseMutex(static_cast<HANDLE>(m_handle));
    CloseHandle(static_cast<HANDLE>(m_handle));
}

bool bringWindowForward(const wchar_t *title) {
    WindowSearch search{title, nullptr};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found)
        return false;
    ShowWindow(search.found, IsIconic(search.found) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(search.found);
    return true;
}

} // namespace tovrin::win

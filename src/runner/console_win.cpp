#include "runner/console_win.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace tovrin::win {
namespace {

// A windowed program starts with its standard streams going nowhere; reopening them on the
// console device makes printf and Qt's messages reach the console. When the device cannot be
// opened, the stream's descriptor at least shares standard output's.
void reopenOnConsole(FILE *stream, int descriptor) {
    FILE *reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0)
        _dup2(_fileno(stdout), descriptor);
}

} // namespace

void redirectConsoleOutput() {
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    // The C++ streams follow the C streams they were bound to before the reopen.
    std::ios::sync_with_stdio();
}

void createDebugConsole() {
    if (!AllocConsole())
        return;
    redirectConsoleOutput();
}

void setUpConsole() {
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        redirectConsoleOutput();
    else if (IsDebuggerPresent())
        createDebugConsole();
}

} // namespace tovrin::win

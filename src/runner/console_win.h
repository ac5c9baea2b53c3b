#pragma once

namespace tovrin::win {

// Gives the process a console when there is one to show: the console of the program that
// started it (a command prompt), else a new one when a debugger is attached; started from the
// desktop, none.
void setUpConsole();
// Points standard output and standard error at the attached console.
void redirectConsoleOutput();
// Creates a new console and points the standard streams at it; nothing when that fails.
void createDebugConsole();

} // namespace tovrin::win

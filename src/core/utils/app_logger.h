#pragma once

#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcTovrin)

namespace tovrin {

// The program's two-level log. Both levels go to the developer log (the "tovrin.dev" logging
// category, off unless QT_LOGGING_RULES="tovrin.dev*=true"); warnings also reach the console
// as "Tovrin: …". Never pass tokens, passwords or codes. Control characters (a line feed, an
// escape) are written escaped, so no text can forge or hide a line.
class AppLogger {
public:
    enum class Level { Info = 800, Warning = 900 };

    static void info(const QString &message);
    static void warn(const QString &message);
    // The text of a caught failure, for a warning: what() of a standard exception.
    static QString describe(std::exception_ptr error);

    // Console output of warnings and of the boot trace; tests capture it.
    using ConsolePrinter = std::function<void(const QString &line)>;
    static void setConsolePrinter(ConsolePrinter printer);
    static void printToConsole(const QString &line);

    // Every log call, for tests.
    using Listener = std::function<void(Level, const QString &)>;
    static void setListener(Listener listener);
};

} // namespace tovrin

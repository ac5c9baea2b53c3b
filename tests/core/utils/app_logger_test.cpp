#include "core/utils/app_logger.h"

#include <gtest/gtest.h>

using namespace tovrin;

// Text from outside (a server's message, a commit) may hold line feeds and terminal escapes; a
// log line written with it still holds no raw control character, at either level and on the
// console.
TEST(AppLoggerLines, NoLineCarriesARawControlCharacter) {
    QStringList heard;
    QStringList printed;
    AppLogger::setListener([&](AppLogger::Level, const QString &line) { heard << line; });
    AppLogger::setConsolePrinter([&](const QString &line) { printed << line; });
    const struct {
        QString text;
        QString logged;
    } cases[] = {
        {QStringLiteral("plain · text"), QStringLiteral("plain · text")},
        {QStringLiteral("a\nTovrin: forged"), QStringLiteral("a\\u000aTovrin: forged")},
        {QStringLiteral("\x1b[31mred\r"), QStringLiteral("\\u001b[31mred\\u000d")},
        {QStringLiteral("tab\tdel\x7f") + QChar(0x85), QStringLiteral("tab\\u0009del\\u007f\\u0085")},
    };
    for (const auto &k : cases) {
        heard.clear();
        printed.clear();
        AppLogger::info(k.text);
        AppLogger::warn(k.text);
        EXPECT_EQ(heard, (QStringList{k.logged, k.logged})) << k.text.toStdString();
        EXPECT_EQ(printed, QStringList{QStringLiteral("Tovrin: ") + k.logged}) << k.text.toStdString();
    }
    AppLogger::setListener({});
    AppLogger::setConsolePrinter({});
}

/*
 * Checks how the freedesktop registrar makes the program the handler of tovrin links. The first
 * tests compare the text it builds, the Exec line and the edited mimeapps.list, without touching
 * the disk. The later ones let registerScheme write into a temporary folder and read the files
 * back, also on a repeated call and through a symlink. The last goes through the boot step, with a
 * folder that cannot be made.
 */
#include "app/boot_steps.h"
#include "core/platform/url_scheme_registrar.h"
#include "core/utils/app_logger.h"
#include "support/temp_app_data.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tovrin;

namespace {

// A file that cannot be opened reads as empty, so a missing file fails the content checks that
// follow.
QString readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(FreedesktopUrlScheme, ExecLineQuotesAndEscapesThePath) {
    struct Case {
        QString path;
        QString exec;
    };
    // Escaping has two layers: inside the quotes a backslash goes before a quote, dollar sign,
    // backtick or backslash, and then each backslash is doubled for the desktop file's string
    // value. One backslash in the path so becomes four, and a quote gets two in front of it. A
    // percent sign is doubled because a single one starts a field code such as %u, which stays
    // outside the quotes.
    const Case cases[] = {
        {"/usr/bin/tovrin", R"("/usr/bin/tovrin" %u)"},
        {"/home/a b/My Apps/tovrin", R"("/home/a b/My Apps/tovrin" %u)"},
        {R"(/opt/we"ird/$HOME/`x`/tovrin)", R"("/opt/we\\"ird/\\$HOME/\\`x\\`/tovrin" %u)"},
        {R"(/opt/back\slash/100%/tovrin)", R"("/opt/back\\\\slash/100%%/tovrin" %u)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FreedesktopUrlSchemeRegistrar::execLine(c.path), c.exec) << c.path.toStdString();
}

TEST(FreedesktopUrlScheme, DefaultApplicationIsSetWithoutLosingOtherEntries) {
    const QString key = "x-scheme-handler/tovrin";
    struct Case {
        QString before;
        QString after;
    };
    // In order: an empty file gets the section; a file without the section gets it at the end
    // after a blank line; an old handler is replaced where it stands; a section without the key
    // gets it after its last entry, before the blank line that closes it.
    const Case cases[] = {
        {"", "[Default Applications]\nx-scheme-handler/tovrin=tovrin.desktop\n"},
        {"[Added Associations]\ntext/plain=gedit.desktop\n",
         "[Added Associations]\ntext/plain=gedit.desktop\n\n[Default Applications]\n"
         "x-scheme-handler/tovrin=tovrin.desktop\n"},
        {"[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/tovrin=old.desktop\n[Other]\na=b\n",
         "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/tovrin=tovrin.desktop\n[Other]\na=b\n"},
        {"[Default Applications]\ntext/html=firefox.desktop\n\n[Other]\na=b\n",
         "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/tovrin=tovrin.desktop\n\n[Other]\na=b\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FreedesktopUrlSchemeRegistrar::withDefaultApplication(c.before, key, "tovrin.desktop"), c.after);
}

TEST(FreedesktopUrlScheme, WritesTheHandlerEntryAndTheDefault) {
    QTemporaryDir dir;
    // Neither folder exists yet, so the registrar has to make both before it can write.
    FreedesktopUrlSchemeRegistrar registrar(dir.path() + "/applications", dir.path() + "/config/mimeapps.list");
    registrar.registerScheme("tovrin", "/opt/My Apps/tovrin");
    const QString entry = readAll(dir.path() + "/applications/tovrin-url-handler.desktop");
    EXPECT_TRUE(entry.contains("Exec=\"/opt/My Apps/tovrin\" %u\n"));
    EXPECT_TRUE(entry.contains("MimeType=x-scheme-handler/tovrin;\n"));
    EXPECT_TRUE(entry.contains("NoDisplay=true\n"));
    EXPECT_TRUE(readAll(dir.path() + "/config/mimeapps.list")
                    .contains("x-scheme-handler/tovrin=tovrin-url-handler.desktop"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/applications/tovrin.desktop")) << "a packaged launcher's name";
}

// Every start registers again: unchanged files are left alone (no rewrite racing other writers),
// and a symlinked mimeapps.list (dotfiles) stays a link, its target updated.
TEST(FreedesktopUrlScheme, WritesOnlyChangesAndThroughSymlinks) {
    QTemporaryDir dir;
    const QString dotfile = dir.path() + "/dotfiles/mimeapps.list";
    const QString list = dir.path() + "/config/mimeapps.list";
    QDir().mkpath(dir.path() + "/dotfiles");
    QDir().mkpath(dir.path() + "/config");
    {
        QFile f(dotfile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Default Applications]\ntext/html=firefox.desktop\n");
    }
    ASSERT_TRUE(QFile::link(dotfile, list));
    const QString entry = dir.path() + "/applications/tovrin-url-handler.desktop";
    FreedesktopUrlSchemeRegistrar registrar(dir.path() + "/applications", list);

    registrar.registerScheme("tovrin", "/usr/bin/tovrin");
    EXPECT_TRUE(QFileInfo(list).isSymLink());
    EXPECT_EQ(readAll(dotfile), "[Default Applications]\ntext/html=firefox.desktop\n"
                                "x-scheme-handler/tovrin=tovrin-url-handler.desktop\n");

    // A time far in the past, so that a rewrite shows as a changed modification time however
    // quickly it follows.
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1'600'000'000);
    for (const QString &path : {dotfile, entry}) {
        QFile f(path);
        // ReadWrite keeps the content; WriteOnly would empty the file, and the next registration
        // would then have a real change to write.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    registrar.registerScheme("tovrin", "/usr/bin/tovrin");
    EXPECT_EQ(QFileInfo(dotfile).lastModified(), old) << "unchanged mimeapps.list rewritten";
    EXPECT_EQ(QFileInfo(entry).lastModified(), old) << "unchanged entry rewritten";

    // A moved program changes the Exec line, so the entry has to be written again.
    registrar.registerScheme("tovrin", "/opt/tovrin/tovrin");
    EXPECT_NE(QFileInfo(entry).lastModified(), old);
    EXPECT_TRUE(readAll(entry).contains("Exec=\"/opt/tovrin/tovrin\" %u\n"));
    EXPECT_TRUE(QFileInfo(list).isSymLink());
}

TEST(FreedesktopUrlScheme, RefusedWriteIsOneWarningAndTheStepCompletes) {
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/applications");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    QStringList warnings;
    AppLogger::setListener([&](AppLogger::Level level, const QString &m) {
        if (level == AppLogger::Level::Warning)
            warnings << m;
    });
    AppLogger::setConsolePrinter([](const QString &) {});
    auto registrar = std::make_shared<FreedesktopUrlSchemeRegistrar>(dir.path() + "/applications",
                                                                     dir.path() + "/mimeapps.list");
    // waitFor runs the step to its end and would throw again what the step lets out, so this shows
    // that the failed write is caught inside it.
    EXPECT_NO_THROW(QCoro::waitFor(registerDesktopUrlProtocol(registrar, "/usr/bin/tovrin")));
    // The listener refers to the local warnings list, so it has to be taken off before the test
    // returns.
    AppLogger::setListener({});
    AppLogger::setConsolePrinter({});
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("Failed to register Windows URL protocol: ")) << warnings[0].toStdString();
}

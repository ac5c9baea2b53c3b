/*
 * Registers the program as the handler of a URL scheme, through the registry on Windows and
 * through two text files elsewhere. The freedesktop path writes a desktop entry, then reads the
 * user's mimeapps.list, changes one line of it in memory and writes it back. The text work sits in
 * execLine and withDefaultApplication, which touch no files; writeFile does the writing for both
 * files. Failures travel up as exceptions, and files already written stay.
 */
#include "core/platform/url_scheme_registrar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

#ifdef Q_OS_WIN
#include "core/platform/url_scheme_registry_win.h"
#endif

namespace tovrin {
namespace {

// The file a path finally names: a symlinked dotfile is written where it points, so the link stays.
QString throughSymlinks(const QString &path) {
    QFileInfo info(path);
    // The limit ends a circle of links, such as a to b to a. A link whose target does not exist
    // yet resolves to that target, which is then created.
    for (int hops = 0; info.isSymLink() && hops < 32; ++hops)
        info.setFile(info.symLinkTarget());
    if (info.isSymLink())
        throw std::runtime_error(QStringLiteral("cannot write %1: too many symbolic links").arg(path).toStdString());
    return info.filePath();
}

// Writes only when the content differs: every start runs this, and other programs edit these
// files too.
void writeFile(const QString &linkPath, const QString &text) {
    const QString path = throughSymlinks(linkPath);
    const QByteArray bytes = text.toUtf8();
    QFile current(path);
    // A missing or unreadable file falls through to the write, which reports the problem if there
    // still is one.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes)
        return;
    current.close();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()).toStdString());
    // The result needs no check here: QSaveFile remembers a failed write and commit then fails.
    // Until commit succeeds the old file stays untouched.
    file.write(bytes);
    if (!file.commit())
        throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

#ifdef Q_OS_WIN
class WindowsUrlSchemeRegistrar : public UrlSchemeRegistrar {
public:
    void registerScheme(const QString &scheme, const QString &executablePath) override {
        // The registry code reports through this text; it becomes an exception so both platforms
        // fail in the same way.
        std::wstring error;
        if (!writeUrlSchemeRegistry(scheme.toStdWString(), QDir::toNativeSeparators(executablePath).toStdWString(),
                                    &error))
            throw std::runtime_error(QString::fromStdWString(error).toStdString());
    }
};
#endif

} // namespace

std::unique_ptr<UrlSchemeRegistrar> UrlSchemeRegistrar::createDefault() {
#ifdef Q_OS_WIN
    return std::make_unique<WindowsUrlSchemeRegistrar>();
#else
    return std::make_unique<FreedesktopUrlSchemeRegistrar>();
#endif
}

FreedesktopUrlSchemeRegistrar::FreedesktopUrlSchemeRegistrar(QString applicationsDir, QString mimeappsListPath)
    : m_applicationsDir(std::move(applicationsDir)), m_mimeappsListPath(std::move(mimeappsListPath)) {
    if (m_applicationsDir.isEmpty())
        m_applicationsDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                            QStringLiteral("/applications");
    if (m_mimeappsListPath.isEmpty())
        m_mimeappsListPath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                             QStringLiteral("/mimeapps.list");
}

QString FreedesktopUrlSchemeRegistrar::execLine(const QString &executablePath) {
    // Inside a quoted argument, ", `, $ and \ take a backslash; the entry's string escaping then
    // doubles every backslash. A literal % is written %%.
    QString quoted;
    // The path /opt/a$b becomes "/opt/a\\$b" %u, a single backslash becomes four, and 100% becomes
    // 100%%. The %u is added after the loop so that its percent sign is not doubled.
    for (const QChar ch : executablePath) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\") + ch;
        else if (ch == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\");
        else if (ch == QLatin1Char('%'))
            quoted += QStringLiteral("%%");
        else
            quoted += ch;
    }
    return QLatin1Char('"') + quoted + QStringLiteral("\" %u");
}

QString FreedesktopUrlSchemeRegistrar::withDefaultApplication(const QString &mimeappsText, const QString &key,
                                                              const QString &value) {
    const QString section = QStringLiteral("[Default Applications]");
    const QString entry = key + QLatin1Char('=') + value;
    QStringList lines = mimeappsText.split(QLatin1Char('\n'));
    // A final newline leaves an empty last element after the split. It is dropped because each
    // return adds one newline, so repeated runs do not grow the file.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    int sectionStart = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() == section) {
            sectionStart = i;
            break;
        }
    }
    // Without the section, it goes at the end, set apart by one blank line unless the text is
    // empty or already ends in one.
    if (sectionStart < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << section << entry;
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    // The section reaches to the next line that starts with a bracket, or to the end of the text.
    int end = sectionStart + 1;
    while (end < lines.size() && !lines[end].trimmed().startsWith(QLatin1Char('[')))
        ++end;
    for (int i = sectionStart + 1; i < end; ++i) {
        // The name is compared up to the first equals sign and trimmed, so "key = other" matches
        // as well. The whole line is replaced, including any further handlers it listed.
        if (lines[i].section(QLatin1Char('='), 0, 0).trimmed() == key) {
            lines[i] = entry;
            return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        }
    }
    // Steps back over blank lines so the entry joins its section instead of sitting right above
    // the next header. With the header at 0, an entry at 1, a blank at 2 and the next header at 3,
    // the new line goes in at 2.
    int insertAt = end;
    while (insertAt > sectionStart + 1 && lines[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    lines.insert(insertAt, entry);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void FreedesktopUrlSchemeRegistrar::registerScheme(const QString &scheme, const QString &executablePath) {
    if (!QDir().mkpath(m_applicationsDir))
        throw std::runtime_error(QStringLiteral("cannot create %1").arg(m_applicationsDir).toStdString());
    // Not "<scheme>.desktop": a packaged launcher of that name would be hidden behind this entry.
    const QString desktopId = scheme + QStringLiteral("-url-handler.desktop");
    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme;
    // The entry is written before mimeapps.list names it, so the default does not point to a file
    // that failed to be written. Both values go through one arg call, because chained calls would
    // replace a "%2" that came from the path.
    writeFile(m_applicationsDir + QLatin1Char('/') + desktopId,
              QStringLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Tovrin\n"
                             "Exec=%1\n"
                             "MimeType=%2;\n"
                             "NoDisplay=true\n"
                             "Terminal=false\n")
                  .arg(execLine(executablePath), mimeType));

    QString existing;
    QFile current(throughSymlinks(m_mimeappsListPath));
    // A missing list counts as empty, but one that exists and cannot be read must stop here:
    // treating it as empty would wipe the user's other defaults.
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                QStringLiteral("cannot read %1: %2").arg(current.fileName(), current.errorString()).toStdString());
        existing = QString::fromUtf8(current.readAll());
        current.close();
    }
    // Uses the folder of the resolved file, which can differ from the link's own. If it cannot be
    // created, writeFile fails to open its file and throws.
    QDir().mkpath(QFileInfo(current.fileName()).absolutePath());
    writeFile(m_mimeappsListPath, withDefaultApplication(existing, mimeType, desktopId));
}

} // namespace tovrin

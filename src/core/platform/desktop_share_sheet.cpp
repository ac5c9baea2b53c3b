/*
 * Turns a share request into state that a QML sheet displays, then carries out the user's choice
 * through two replaceable functions, one opening URLs and one writing the clipboard. Both share
 * methods check their input and store it with present(), which announces it with requestChanged.
 * The choice methods act on that stored request and end in dismiss(), so the sheet closes whether
 * they succeed or not. installFor() must run before QML first asks for the singleton, since
 * create() looks up the instance left there.
 */
#include "core/platform/desktop_share_sheet.h"

#include "core/utils/app_logger.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlEngine>

namespace tovrin {

namespace {
constexpr const char *kInstalledProperty = "tovrinShareSheet";
}

const Provider<ShareSheet> shareSheetProvider{QStringLiteral("shareSheetProvider"), [](ProviderContainer &) {
                                                  // No parent: the shared_ptr owns the sheet, and a
                                                  // QObject parent would delete it a second time.
                                                  return std::make_shared<DesktopShareSheet>(nullptr);
                                              }};

DesktopShareSheet::DesktopShareSheet(QObject *parent, UrlOpener openUrl, ClipboardWriter clipboard)
    : QObject(parent), m_openUrl(std::move(openUrl)), m_clipboard(std::move(clipboard)) {
    if (!m_openUrl)
        m_openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    if (!m_clipboard)
        m_clipboard = [](const QString &text) {
            if (QClipboard *clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
        };
}

QCoro::Task<bool> DesktopShareSheet::shareFiles(QList<SharedFile> files, QString subject, std::optional<QRectF> origin) {
    if (files.isEmpty())
        co_return false;
    // One path that is missing or names a folder refuses the whole request, before present()
    // touches what the sheet already shows.
    for (const SharedFile &file : files) {
        if (!QFileInfo(file.path).isFile())
            co_return false;
    }
    present(std::move(files), {}, std::move(subject), origin);
    co_return true;
}

QCoro::Task<bool> DesktopShareSheet::shareText(QString text, QString subject, std::optional<QRectF> origin) {
    if (text.isEmpty())
        co_return false;
    present({}, std::move(text), std::move(subject), origin);
    co_return true;
}

void DesktopShareSheet::present(QList<SharedFile> files, QString text, QString subject, std::optional<QRectF> origin) {
    m_files = std::move(files);
    m_text = std::move(text);
    m_subject = std::move(subject);
    m_origin = origin.value_or(QRectF());
    m_shown = true;
    // Sharing the same file twice in a row can leave the other properties equal; the serial still
    // moves, from 1 to 2.
    ++m_serial;
    emit requestChanged();
}

QStringList DesktopShareSheet::fileNames() const {
    QStringList names;
    for (const SharedFile &file : m_files)
        names.append(QFileInfo(file.path).fileName());
    return names;
}

bool DesktopShareSheet::openWithDesktop(bool folder) {
    bool ok = false;
    if (!m_files.isEmpty()) {
        // Only the first file counts: for /tmp/a/x.txt and /tmp/b/y.txt, the folder choice opens
        // /tmp/a and the other opens x.txt.
        const QFileInfo file(m_files.first().path);
        ok = m_openUrl(QUrl::fromLocalFile(folder ? file.absolutePath() : file.absoluteFilePath()));
    }
    if (!ok)
        AppLogger::warn(folder ? QStringLiteral("The file manager did not open the shared file's folder.")
                               : QStringLiteral("No application opened the shared file."));
    dismiss();
    return ok;
}

bool DesktopShareSheet::showInFolder() { return openWithDesktop(true); }

bool DesktopShareSheet::copyPath() {
    if (m_files.isEmpty()) {
        dismiss();
        return false;
    }
    QStringList paths;
    for (const SharedFile &file : m_files)
        paths.append(file.path);
    m_clipboard(paths.join(u'\n'));
    dismiss();
    return true;
}

bool DesktopShareSheet::openFile() { return openWithDesktop(false); }

bool DesktopShareSheet::copyText() {
    if (m_text.isEmpty()) {
        dismiss();
        return false;
    }
    m_clipboard(m_text);
    dismiss();
    return true;
}

void DesktopShareSheet::dismiss() {
    if (!m_shown)
        return;
    // The request's files and text stay stored until the next present() replaces them.
    m_shown = false;
    emit requestChanged();
}

void DesktopShareSheet::installFor(QQmlEngine &engine, DesktopShareSheet *sheet) {
    engine.setProperty(kInstalledProperty, QVariant::fromValue<QObject *>(sheet));
}

DesktopShareSheet *DesktopShareSheet::create(QQmlEngine *engine, QJSEngine *) {
    if (auto *installed = qobject_cast<DesktopShareSheet *>(engine->property(kInstalledProperty).value<QObject *>())) {
        // The instance belongs to C++ code; without this mark the engine would take a singleton
        // returned by create() as its own and delete it.
        QJSEngine::setObjectOwnership(installed, QJSEngine::CppOwnership);
        return installed;
    }
    return new DesktopShareSheet(nullptr);
}

} // namespace tovrin

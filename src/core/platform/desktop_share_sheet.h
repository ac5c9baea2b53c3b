#pragma once

#include "core/platform/share_sheet.h"

#include <QObject>
#include <QRectF>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

// Linux has no share service, so sharing opens a small sheet of ours (ShareSheetHost.qml) that
// offers what a desktop can do with a file: show it in its folder, copy its path, or open it with
// its default application. For a text: copy it. QML sees this object as the singleton
// `ShareSheetController`.
class DesktopShareSheet : public QObject, public ShareSheet {
    Q_OBJECT
    QML_NAMED_ELEMENT(ShareSheetController)
    QML_SINGLETON
    Q_PROPERTY(bool shown READ shown NOTIFY requestChanged)
    Q_PROPERTY(QString subject READ subject NOTIFY requestChanged)
    // The files' names (no folders) for the sheet's list; empty when sharing a text.
    Q_PROPERTY(QStringList fileNames READ fileNames NOTIFY requestChanged)
    Q_PROPERTY(bool isText READ isText NOTIFY requestChanged)
    Q_PROPERTY(QRectF origin READ origin NOTIFY requestChanged)
    // Grows with every request, so a host can tell a new request from a repeated one.
    Q_PROPERTY(int serial READ serial NOTIFY requestChanged)
public:
    // Opens a URL with the desktop; true when the desktop took it.
    using UrlOpener = std::function<bool(const QUrl &)>;
    // Puts a text on the clipboard.
    using ClipboardWriter = std::function<void(const QString &)>;

    // Empty functions: QDesktopServices and the system clipboard. No default constructor on
    // purpose: QML (Qt 6.4) would build its own singleton with it instead of calling create().
    explicit DesktopShareSheet(QObject *parent, UrlOpener openUrl = {}, ClipboardWriter clipboard = {});

    QCoro::Task<bool> shareFiles(QList<SharedFile> files, QString subject, std::optional<QRectF> origin) override;
    QCoro::Task<bool> shareText(QString text, QString subject, std::optional<QRectF> origin) override;

    bool shown() const { return m_shown; }
    QString subject() const { return m_subject; }
    QStringList fileNames() const;
    bool isText() const { return m_files.isEmpty() && !m_text.isEmpty(); }
    QRectF origin() const { return m_origin; }
    int serial() const { return m_serial; }
    const QList<SharedFile> &files() const { return m_files; }

    // The sheet's choices; each closes it and answers whether the desktop did it.
    Q_INVOKABLE bool showInFolder();
    Q_INVOKABLE bool copyPath();
    Q_INVOKABLE bool openFile();
    Q_INVOKABLE bool copyText();
    Q_INVOKABLE void dismiss();

    static void installFor(QQmlEngine &engine, DesktopShareSheet *sheet);
    static DesktopShareSheet *create(QQmlEngine *engine, QJSEngine *);

signals:
    void requestChanged();

private:
    void present(QList<SharedFile> files, QString text, QString subject, std::optional<QRectF> origin);
    // Hands the first file, or its folder, to the desktop and closes the sheet.
    bool openWithDesktop(bool folder);

    UrlOpener m_openUrl;
    ClipboardWriter m_clipboard;
    bool m_shown = false;
    QList<SharedFile> m_files;
    QString m_text;
    QString m_subject;
    QRectF m_origin;
    int m_serial = 0;
};

} // namespace tovrin

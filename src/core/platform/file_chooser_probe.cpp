#include "file_chooser_probe.h"

#include "core/utils/app_logger.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <functional>

namespace tovrin {
namespace {

// Where Qt Quick Dialogs keeps its built-in FileDialog; it loads the same file when it falls back.
const QUrl kBuiltInChooser(QStringLiteral("qrc:/qt-project.org/imports/QtQuick/Dialogs/quickimpl/qml/FileDialog.qml"));

} // namespace

FileChooserProbe::FileChooserProbe(QQmlEngine *engine, QObject *parent) : QObject(parent), m_engine(engine) {}

bool FileChooserProbe::canOpen() {
    if (!m_canOpen) {
        const QString errors = m_engine ? builtInChooserErrors(*m_engine) : QStringLiteral("no QML engine");
        if (!errors.isEmpty())
            AppLogger::warn(QStringLiteral("The file chooser cannot be opened: ") + errors.trimmed());
        m_canOpen = errors.isEmpty();
    }
    return *m_canOpen;
}

QString FileChooserProbe::builtInChooserErrors(QQmlEngine &engine) {
    // Compiling resolves every import of the chooser and its parts; nothing is created.
    QQmlComponent component(&engine, kBuiltInChooser, QQmlComponent::PreferSynchronous);
    if (component.isLoading())
        return QStringLiteral("the built-in file chooser did not load at once");
    return component.isReady() ? QString() : component.errorString();
}

QList<QObject *> FileChooserProbe::pathBars(QQuickWindow *window) {
    QList<QObject *> bars;
    // Through the items drawn: a chooser's items belong to its popup, not to the window's tree.
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->inherits("QQuickFolderBreadcrumbBar"))
            bars.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    if (window)
        collect(window->contentItem());
    return bars;
}

FileChooserProbe *FileChooserProbe::create(QQmlEngine *engine, QJSEngine *) {
    return new FileChooserProbe(engine);
}

} // namespace tovrin

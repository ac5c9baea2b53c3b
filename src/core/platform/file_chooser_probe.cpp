#include "file_chooser_probe.h"

#include "core/utils/app_logger.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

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

FileChooserProbe *FileChooserProbe::create(QQmlEngine *engine, QJSEngine *) {
    return new FileChooserProbe(engine);
}

} // namespace tovrin

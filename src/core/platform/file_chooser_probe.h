#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

// Whether a Qt Quick Dialogs FileDialog can be opened in this engine. Qt falls back to its
// built-in chooser whenever the platform has none (no platform theme, a portal without a file
// chooser) or the platform's fails to show, and in Qt 6.4 opening a FileDialog whose built-in
// chooser did not load ends the program. The built-in one needs modules of its own
// (Qt.labs.folderlistmodel), so it is loaded here first. QML sees the singleton
// `FileChooserProbe`.
class FileChooserProbe : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit FileChooserProbe(QQmlEngine *engine, QObject *parent = nullptr);

    // True when the built-in chooser loads; asked once per engine.
    Q_INVOKABLE bool canOpen();

    // The path bars of the built-in choosers made in `window` (the theme is given to them in QML).
    Q_INVOKABLE static QList<QObject *> pathBars(QQuickWindow *window);

    // The built-in chooser's load errors in `engine`, empty when it loads.
    static QString builtInChooserErrors(QQmlEngine &engine);

    static FileChooserProbe *create(QQmlEngine *engine, QJSEngine *);

private:
    QPointer<QQmlEngine> m_engine;
    std::optional<bool> m_canOpen;
};

} // namespace tovrin

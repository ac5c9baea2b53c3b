#pragma once

#include <QObject>
#include <QStringList>

class QQuickWindow;

namespace tovrin {

// Sets the flavour, logs it and puts the start-up gate into `window`. The returned object owns
// the QML engine and everything built on it; delete it before the window.
QObject *runTovrin(QQuickWindow *window, const QStringList &arguments);

} // namespace tovrin

#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/app_logger.h"

#include <QJSEngine>

class QObject;
class QQmlEngine;

namespace tovrin {

// Makes `container` the one that QML state holders of `engine` read (their singletons resolve
// services through it). `owner` keeps the container alive: once it is destroyed, the engine has
// no container again.
void installContainer(QQmlEngine &engine, QObject *owner, ProviderContainer &container);
// The container installed for the engine, or null.
ProviderContainer *installedContainer(QQmlEngine *engine);

// The create() of a QML singleton that is a state holder of the container: the container's
// entry, owned by the container; nullptr with a warning when no container is installed.
template <class T>
T *singletonFromContainer(QQmlEngine *engine, const Provider<T> &provider) {
    ProviderContainer *container = installedContainer(engine);
    if (!container) {
        AppLogger::warn(provider.name() + QStringLiteral(": no state container on this QML engine"));
        return nullptr;
    }
    T *value = container->get(provider).get();
    QJSEngine::setObjectOwnership(value, QJSEngine::CppOwnership);
    return value;
}

} // namespace tovrin

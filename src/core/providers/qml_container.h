#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/app_logger.h"

#include <QJSEngine>

class QQmlEngine;

namespace tovrin {

// The state container that the QML singletons of the features read their state holders from.
// The application root installs its container on its engine; tests install their own.
void installContainerFor(QQmlEngine &engine, ProviderContainer *container);
// The container installed on the engine, or nullptr.
ProviderContainer *containerFor(QQmlEngine *engine);

// The create() of a QML singleton that is a state holder of the container: the container's
// entry, owned by the container; nullptr with a warning when no container is installed.
template <class T>
T *singletonFromContainer(QQmlEngine *engine, const Provider<T> &provider) {
    ProviderContainer *container = containerFor(engine);
    if (!container) {
        AppLogger::warn(provider.name() + QStringLiteral(": no state container on this QML engine"));
        return nullptr;
    }
    T *value = container->get(provider).get();
    QJSEngine::setObjectOwnership(value, QJSEngine::CppOwnership);
    return value;
}

} // namespace tovrin

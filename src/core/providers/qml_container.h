#pragma once

#include "core/providers/provider_container.h"

class QObject;
class QQmlEngine;

namespace tovrin {

// Makes `container` the one that QML state holders of `engine` read (their singletons resolve
// services through it). `owner` keeps the container alive: once it is destroyed, the engine has
// no container again.
void installContainer(QQmlEngine &engine, QObject *owner, ProviderContainer &container);
// The container installed for the engine, or null.
ProviderContainer *installedContainer(QQmlEngine *engine);

} // namespace tovrin

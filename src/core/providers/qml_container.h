#pragma once

#include "core/providers/provider_container.h"

class QQmlEngine;

namespace tovrin {

// The state container that the QML singletons of the features read their state holders from.
// The application root installs its container on its engine; tests install their own.
void installContainerFor(QQmlEngine &engine, ProviderContainer *container);
// The container installed on the engine, or nullptr.
ProviderContainer *containerFor(QQmlEngine *engine);

} // namespace tovrin

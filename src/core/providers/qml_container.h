#pragma once

#include "core/providers/provider_container.h"

class QObject;
class QQmlEngine;

namespace tovrin {

// The state container that the QML objects of one engine read from. The application root
// installs its container; state holders that QML creates look it up through their engine.
void installQmlContainer(QQmlEngine &engine, ProviderContainer *container);
// The container installed for the engine that created `object`, or nullptr.
ProviderContainer *qmlContainerOf(const QObject *object);

} // namespace tovrin

#pragma once

class QQmlEngine;

namespace tovrin {

class ProviderContainer;

// The state container whose entries the QML singletons of an engine hand out (feature notifiers).
// The application root installs its container before any screen is built; tests install theirs.
void installContainer(QQmlEngine &engine, ProviderContainer *container);
// The installed container, or nullptr.
ProviderContainer *containerFor(QQmlEngine *engine);

} // namespace tovrin

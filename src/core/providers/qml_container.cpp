/*
 * Keeps a plain pointer to the container in a dynamic property of the QML engine, so that code
 * holding just the engine can look it up.
 */
#include "core/providers/qml_container.h"

#include <QQmlEngine>

namespace tovrin {

namespace {
constexpr const char *kContainerProperty = "tovrinProviderContainer";
}

void installContainerFor(QQmlEngine &engine, ProviderContainer *container) {
    // The engine does not own the container, so the container must outlive every lookup.
    engine.setProperty(kContainerProperty, QVariant::fromValue(static_cast<void *>(container)));
}

ProviderContainer *containerFor(QQmlEngine *engine) {
    if (!engine)
        return nullptr;
    return static_cast<ProviderContainer *>(engine->property(kContainerProperty).value<void *>());
}

} // namespace tovrin

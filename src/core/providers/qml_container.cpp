#include "core/providers/qml_container.h"

#include <QQmlEngine>
#include <QVariant>

namespace tovrin {
namespace {
const char *const kContainerProperty = "_tovrin_container";
}

void installContainer(QQmlEngine &engine, ProviderContainer *container) {
    engine.setProperty(kContainerProperty, QVariant::fromValue(static_cast<void *>(container)));
}

ProviderContainer *containerFor(QQmlEngine *engine) {
    if (!engine)
        return nullptr;
    return static_cast<ProviderContainer *>(engine->property(kContainerProperty).value<void *>());
}

} // namespace tovrin

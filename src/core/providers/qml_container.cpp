#include "core/providers/qml_container.h"

#include <QQmlEngine>
#include <QVariant>

namespace tovrin {
namespace {
constexpr const char *kProperty = "_tovrinContainer";
}

void installQmlContainer(QQmlEngine &engine, ProviderContainer *container) {
    engine.setProperty(kProperty, QVariant::fromValue(static_cast<void *>(container)));
}

ProviderContainer *qmlContainerOf(const QObject *object) {
    const QQmlEngine *engine = object ? qmlEngine(object) : nullptr;
    return engine ? static_cast<ProviderContainer *>(engine->property(kProperty).value<void *>()) : nullptr;
}

} // namespace tovrin
